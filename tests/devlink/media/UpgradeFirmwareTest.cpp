// Firmware file format: header fields, strict parsing, streaming digest
// check, the maker's files.
#include "devlink/media/FirmwareHeader.h"
#include "devlink/media/FirmwareVerifier.h"
#include "sim/media/FirmwareMaker.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

// Target is left at its default, which RoundTripKeepsEveryField expects to read back as System.
FirmwareHeader Fields(uint32_t flags = 0)
{
    FirmwareHeader h;
    h.kind = FirmwareHeader::Kind::Package;
    h.version = "V4.2.7 build 250114";
    h.deviceTypes = {90, 208, 378};
    h.flags = flags;
    return h;
}

// Restarts the generator state at 7 on each call.
std::vector<uint8_t> Payload(size_t size)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = 7;
    FirmwareMaker::Generate(bytes.data(), bytes.size(), state);
    return bytes;
}

// The last chunk is cut to what remains: a 1000-byte file in 128-byte chunks is fed as seven
// chunks of 128 and one of 104.
FirmwareVerifier::State VerifyInChunks(const std::vector<uint8_t>& file, size_t chunk)
{
    FirmwareVerifier verifier;
    for (size_t i = 0; i < file.size(); i += chunk)
        verifier.Feed(file.data() + i, std::min(chunk, file.size() - i));
    return verifier.Finish();
}

} // namespace

TEST(UpgradeFirmwareHeader, RoundTripKeepsEveryField)
{
    auto file = FirmwareMaker::Build(Fields(FirmwareHeader::kFlagNoRestart), Payload(1000));
    // A built file is the fixed-size header followed directly by the payload.
    ASSERT_EQ(file.size(), FirmwareHeader::kSize + 1000);
    FirmwareHeader h;
    ASSERT_EQ(FirmwareHeader::Parse(file.data(), file.size(), h), FirmwareHeader::Error::None);
    EXPECT_EQ(h.kind, FirmwareHeader::Kind::Package);
    EXPECT_EQ(h.target, FirmwareHeader::Target::System);
    EXPECT_EQ(h.version, "V4.2.7 build 250114");
    EXPECT_EQ(h.deviceTypes, (std::vector<uint16_t>{90, 208, 378}));
    EXPECT_EQ(h.payloadSize, 1000u);
    EXPECT_FALSE(h.NeedsRestart());
    EXPECT_TRUE(h.Fits(208));
    EXPECT_FALSE(h.Fits(209));
}

TEST(UpgradeFirmwareHeader, RestartFlagIsBitZeroOfTheWordAtByte20)
{
    // The batch upgrade page reads exactly this bit from the file's first bytes.
    for (uint32_t flags : {0u, FirmwareHeader::kFlagNoRestart}) {
        const auto file = FirmwareMaker::Build(Fields(flags), Payload(10));
        uint32_t word = 0;
        std::memcpy(&word, file.data() + 20, sizeof word);
        // Host byte order is used, so the test holds only if kFlagNoRestart is bit 0 of that word.
        EXPECT_EQ(word & 1u, flags);
    }
}

TEST(UpgradeFirmwareHeader, RefusesEachBrokenField)
{
    using E = FirmwareHeader::Error;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        E expected;
    };
    // Each case spoils one byte range of a fresh 16-byte-payload file. The cases place the type
    // count at byte 26, a 32-byte version field at 32 and two-byte type slots from 64. A count of
    // 0 is refused as reserved data, while 17 is refused as a bad list; with three types set, a
    // value in slot 15 is refused as reserved.
    const std::vector<Case> cases = {
        {"magic", [](auto& f) { f[0] = 'X'; }, E::BadMagic},
        {"format version", [](auto& f) { f[4] = 2; }, E::BadFormatVersion},
        {"kind", [](auto& f) { f[6] = 3; }, E::BadKind},
        {"header size", [](auto& f) { f[8] = 64; }, E::BadHeaderSize},
        {"payload size", [](auto& f) { f[19] = 0x10; }, E::PayloadTooLarge},
        {"unknown flag", [](auto& f) { f[20] |= 2; }, E::UnknownFlags},
        {"target", [](auto& f) { f[24] = 9; }, E::BadTarget},
        {"no types", [](auto& f) { f[26] = 0; }, E::NonZeroReserved},
        {"too many types", [](auto& f) { f[26] = 17; }, E::BadTypeList},
        {"reserved word", [](auto& f) { f[28] = 1; }, E::NonZeroReserved},
        {"empty version", [](auto& f) { std::memset(f.data() + 32, 0, 32); }, E::BadVersionText},
        {"unterminated version", [](auto& f) { std::memset(f.data() + 32, 'A', 32); }, E::BadVersionText},
        {"control character", [](auto& f) { f[33] = '\n'; }, E::BadVersionText},
        {"bytes after version", [](auto& f) { f[62] = 'x'; }, E::NonZeroReserved},
        {"stray type slot", [](auto& f) { f[64 + 2 * 15] = 1; }, E::NonZeroReserved},
    };
    for (const Case& c : cases) {
        auto file = FirmwareMaker::Build(Fields(), Payload(16));
        c.spoil(file);
        FirmwareHeader h;
        EXPECT_EQ(FirmwareHeader::Parse(file.data(), file.size(), h), c.expected) << c.name;
    }
    FirmwareHeader h;
    // A file with an empty payload is cut one byte short of the header, and a null pointer with
    // size 0 must also give TooShort rather than be read.
    const auto file = FirmwareMaker::Build(Fields(), {});
    EXPECT_EQ(FirmwareHeader::Parse(file.data(), FirmwareHeader::kSize - 1, h), E::TooShort);
    EXPECT_EQ(FirmwareHeader::Parse(nullptr, 0, h), E::TooShort);
}

TEST(UpgradeFirmwareHeader, EncodeRefusesWhatParseWouldRefuse)
{
    std::array<uint8_t, FirmwareHeader::kSize> out{};
    FirmwareHeader h = Fields();
    h.deviceTypes.clear();
    EXPECT_EQ(h.Encode(out), FirmwareHeader::Error::BadTypeList);
    h = Fields();
    // Thirty-one characters fit, and 32 are refused, since the version must end with a zero inside
    // its 32-byte field.
    h.version = std::string(31, 'v');
    EXPECT_EQ(h.Encode(out), FirmwareHeader::Error::None);
    h.version += 'v';
    EXPECT_EQ(h.Encode(out), FirmwareHeader::Error::BadVersionText);
    // Build gives an empty vector when encoding the header fails.
    EXPECT_TRUE(FirmwareMaker::Build(h, Payload(4)).empty());
}

TEST(UpgradeFirmwareVerifier, AcceptsAGoodFileInAnyChunking)
{
    const auto file = FirmwareMaker::Build(Fields(), Payload(100000));
    // Splits of 1, 7, 128 and 4096 bytes and one whole-file feed must all give the same verdict,
    // so no state may depend on where a chunk ends.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{128}, size_t{4096}, file.size()})
        EXPECT_EQ(VerifyInChunks(file, chunk), FirmwareVerifier::State::Complete) << chunk;
}

TEST(UpgradeFirmwareVerifier, RefusesDamageAnywhere)
{
    using F = FirmwareVerifier::Failure;
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
        F expected;
    };
    // The header fields (version text, flag word, device type, the digest bytes themselves) and
    // the payload are all checked, so a single flipped bit anywhere fails as Digest. A length that
    // is off by one byte fails as Truncated or TooLong, and 60 bytes or a broken magic fails as
    // Header.
    const std::vector<Case> cases = {
        {"payload byte", [](auto& f) { f[5000] ^= 1; }, F::Digest},
        {"last payload byte", [](auto& f) { f.back() ^= 0x80; }, F::Digest},
        {"version text", [](auto& f) { f[33] = 'X'; }, F::Digest},
        {"restart flag", [](auto& f) { f[20] ^= 1; }, F::Digest},
        {"device type", [](auto& f) { f[64] ^= 1; }, F::Digest},
        {"digest", [](auto& f) { f[100] ^= 1; }, F::Digest},
        {"truncated", [](auto& f) { f.pop_back(); }, F::Truncated},
        {"trailing byte", [](auto& f) { f.push_back(0); }, F::TooLong},
        {"header only half", [](auto& f) { f.resize(60); }, F::Header},
        {"bad header", [](auto& f) { f[1] = 0; }, F::Header},
    };
    for (const Case& c : cases) {
        auto file = FirmwareMaker::Build(Fields(), Payload(10000));
        c.spoil(file);
        FirmwareVerifier verifier;
        verifier.Feed(file.data(), file.size());
        EXPECT_EQ(verifier.Finish(), FirmwareVerifier::State::Failed) << c.name;
        EXPECT_EQ(verifier.GetFailure(), c.expected) << c.name;
    }
}

TEST(UpgradeFirmwareMaker, StreamsAFileThatVerifies)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("big.box").toStdString();
    std::string error;
    // Payload of 3 MiB plus 5 bytes, written by streaming, with generator seed 42.
    ASSERT_TRUE(FirmwareMaker::WriteGenerated(path, Fields(), 3 * 1024 * 1024 + 5, 42, error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), FirmwareHeader::kSize + 3 * 1024 * 1024 + 5);
    EXPECT_EQ(VerifyInChunks(file, 65536), FirmwareVerifier::State::Complete);
}

TEST(UpgradeFirmwareMaker, WrongPayloadSizeLeavesNoFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("short.bin").toStdString();
    FirmwareHeader fields = Fields();
    // The declared payload size that Add and Close are held to.
    fields.payloadSize = 10;
    {
        FirmwareMaker maker(fields);
        ASSERT_TRUE(maker.Open(path));
        const auto bytes = Payload(9);
        ASSERT_TRUE(maker.Add(bytes.data(), bytes.size()));
        // Nine of ten bytes: Close fails with an error text, and the file must not remain; the
        // maker is destroyed at the closing brace before the file is checked.
        EXPECT_FALSE(maker.Close());
        EXPECT_FALSE(maker.Error().empty());
    }
    EXPECT_FALSE(std::ifstream(path).good());
    FirmwareMaker tooLong(fields);
    ASSERT_TRUE(tooLong.Open(path));
    const auto bytes = Payload(11);
    // Eleven bytes overrun the declared 10, so Add refuses them, and again no file may be left at
    // the path.
    EXPECT_FALSE(tooLong.Add(bytes.data(), bytes.size()));
    EXPECT_FALSE(std::ifstream(path).good());
}
