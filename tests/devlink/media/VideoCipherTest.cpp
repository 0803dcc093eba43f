// Frame encryption: round trip, wrong key, changed bytes, per-stream keys.
#include "devlink/media/VideoCipher.h"

#include <gtest/gtest.h>

namespace {

// A failed derivation is recorded as a test failure, but a key is still returned, left zeroed.
VideoCipher::Key KeyOf(std::string_view text, const CipherSalt& salt)
{
    VideoCipher::Key key{};
    EXPECT_TRUE(VideoCipher::DeriveKey(text, salt, key));
    return key;
}

// Fourteen bytes, which is the prefix the sealed frame is compared against below.
const std::vector<uint8_t> kFrame = {0, 0, 0, 1, 0x65, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::vector<uint8_t> kHeader = {9, 8, 7};

} // namespace

TEST(VideoCipher, SealedFrameOpensOnlyWithTheSameKeyNonceAndHeader)
{
    CipherSalt salt{};
    ASSERT_TRUE(VideoCipher::RandomSalt(salt));
    VideoCipher device(KeyOf("s3cret", salt));
    std::vector<uint8_t> sealed = kFrame;
    // Sealing works in place: it encrypts the bytes and appends a kTagSize-byte tag, with 7 as the
    // sequence and kHeader as bound data.
    ASSERT_TRUE(device.Seal(7, kHeader.data(), kHeader.size(), sealed));
    EXPECT_EQ(sealed.size(), kFrame.size() + VideoCipher::kTagSize);
    EXPECT_NE(std::vector<uint8_t>(sealed.begin(), sealed.begin() + 14), kFrame);

    // A copy is opened so that sealed stays intact for the failure cases.
    std::vector<uint8_t> copy = sealed;
    VideoCipher client(KeyOf("s3cret", salt));
    ASSERT_TRUE(client.Open(7, kHeader.data(), kHeader.size(), copy));
    EXPECT_EQ(copy, kFrame);

    struct Case {
        const char* name;
        std::string key;
        uint32_t sequence;
        std::vector<uint8_t> header;
        size_t flip; // byte of the sealed frame to change, or npos
    };
    const Case cases[] = {
        {"wrong key", "s3creT", 7, kHeader, std::string::npos},
        {"other sequence", "s3cret", 8, kHeader, std::string::npos},
        {"other header", "s3cret", 7, {9, 8, 6}, std::string::npos},
        {"changed data", "s3cret", 7, kHeader, 3},
        {"changed tag", "s3cret", 7, kHeader, sealed.size() - 1},
    };
    // Each case varies one input (key text, sequence, header, a data byte or a tag byte), and each
    // must make Open fail without changing the buffer's length.
    for (const Case& c : cases) {
        std::vector<uint8_t> data = sealed;
        if (c.flip != std::string::npos)
            data[c.flip] ^= 1;
        VideoCipher other(KeyOf(c.key, salt));
        EXPECT_FALSE(other.Open(c.sequence, c.header.data(), c.header.size(), data)) << c.name;
        EXPECT_EQ(data.size(), sealed.size()) << c.name; // untouched
    }
    std::vector<uint8_t> tiny = {1, 2, 3};
    EXPECT_FALSE(client.Open(7, kHeader.data(), kHeader.size(), tiny));
}

TEST(VideoCipher, EachStreamSaltGivesAnotherKey)
{
    CipherSalt a{}, b{};
    ASSERT_TRUE(VideoCipher::RandomSalt(a));
    ASSERT_TRUE(VideoCipher::RandomSalt(b));
    EXPECT_NE(a, b);
    // The same password with a different salt gives a different key, and the same salt repeats the
    // key, which is how each stream gets its own key.
    EXPECT_NE(KeyOf("s3cret", a), KeyOf("s3cret", b));
    EXPECT_EQ(KeyOf("s3cret", a), KeyOf("s3cret", a));
}
