// Credentials per device: the key, the default for devices without their
// own, a device's own overriding it, the length rule, and remembered
// credentials restored from a store (a fake here; the real Secret Service is
// SecretServiceTest's).
#include "devices/CredentialStore.h"
#include "devices/RememberedCredentials.h"
#include "support/MemorySecretStore.h"

#include <gtest/gtest.h>

namespace {

// Builds a credential from UTF-8 literals, with the password held as a SecretText.
DeviceCredential Credential(const char* user, const char* password)
{
    return {QString::fromUtf8(user), SecretText::FromUtf8(password)};
}

class CredentialsTest : public ::testing::Test {
protected:
    // The default credential belongs to the shared singleton, so it is saved here and put back in
    // TearDown.
    void SetUp() override { before = store.Default(); }
    void TearDown() override
    {
        store.SetDefault(before);
        // Forgets every device's own credential and detaches the remembered store, so the next
        // test starts without either.
        store.ForgetAllOwn();
        RememberedCredentials::Instance().SetStore(nullptr);
    }

    CredentialStore& store = CredentialStore::Instance();
    DeviceCredential before;
};

} // namespace

TEST_F(CredentialsTest, ADeviceIsKeptByItsMacElseByItsAddress)
{
    // A MAC address is used as the key, written in upper case.
    EXPECT_EQ(CredentialStore::KeyOf(QStringLiteral("02:51:4d:00:13:0a"), QStringLiteral("10.0.0.5")),
              QStringLiteral("02:51:4D:00:13:0A"));
    // Without a MAC, the address is the key.
    EXPECT_EQ(CredentialStore::KeyOf(QString(), QStringLiteral("10.0.0.5")), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(CredentialStore::KeyOf(QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.5")),
              QStringLiteral("10.0.0.5")); // not a MAC
}

TEST_F(CredentialsTest, ADevicesOwnCredentialsOverrideTheDefaultUntilForgotten)
{
    const QString own = QStringLiteral("02:51:4D:00:13:0A");
    const QString other = QStringLiteral("10.0.0.9");
    // The default applies only to devices without an own credential; an own credential is returned
    // whole, user name and password both.
    store.SetDefault(Credential("Admin", "1234"));
    store.SetOwn(own, Credential("installer", "s3cret"));
    EXPECT_EQ(store.For(own).userName, QStringLiteral("installer"));
    EXPECT_EQ(store.For(own).password.Utf8(), "s3cret");
    EXPECT_EQ(store.For(other).password.Utf8(), "1234");
    // A new default reaches the devices without their own, not the others.
    store.SetDefault(Credential("Admin", "5678"));
    EXPECT_EQ(store.For(other).password.Utf8(), "5678");
    EXPECT_EQ(store.For(own).password.Utf8(), "s3cret");
    // Once the own credential is forgotten, the device falls back to the current default, which is
    // now the second one.
    store.ForgetOwn(own);
    EXPECT_FALSE(store.HasOwn(own));
    EXPECT_EQ(store.For(own).password.Utf8(), "5678");
}

TEST_F(CredentialsTest, APasswordIsHeldOnceAndStaysWholeForItsReaders)
{
    const SecretText password = SecretText::FromUtf8("s3cret");
    const SecretText copy = password; // shares the one buffer
    // Both copies give the same data pointer, which shows the copy shares the bytes instead of
    // duplicating them.
    EXPECT_EQ(copy.Utf8().data(), password.Utf8().data());
    EXPECT_STREQ(copy.CStr(), "s3cret");
    store.SetOwn(QStringLiteral("10.0.0.5"), {QStringLiteral("Admin"), password});
    const DeviceCredential read = store.For(QStringLiteral("10.0.0.5"));
    store.SetOwn(QStringLiteral("10.0.0.5"), Credential("Admin", "other"));
    EXPECT_EQ(read.password.Utf8(), "s3cret"); // a reader keeps what it read
    // A default SecretText gives an empty C string, never a null pointer.
    EXPECT_STREQ(SecretText().CStr(), "");
}

TEST_F(CredentialsTest, CredentialsFitTheWireWholeOrAreRefused)
{
    // Each case gives the text number TooLongTextId should return: 0 when the credential fits,
    // 47005 for a password that is too long, 47006 for a user name that is too long. Lengths are
    // counted in UTF-8 bytes, so 16 letters é at 2 bytes each make 32 bytes, one more than the 31
    // a user name may hold.
    const struct {
        const char* name;
        DeviceCredential credential;
        unsigned tooLongText;
    } cases[] = {
        {"63-byte password", {QStringLiteral("Admin"), SecretText::FromUtf8(std::string(63, 'p'))}, 0},
        {"64-byte password", {QStringLiteral("Admin"), SecretText::FromUtf8(std::string(64, 'p'))}, 47005},
        // 21 three-byte characters are 63 bytes; one more letter is too much.
        {"63 bytes of CJK", {QStringLiteral("Admin"), SecretText(QString(21, QChar(0x5BC6)))}, 0},
        {"64 bytes of CJK", {QStringLiteral("Admin"), SecretText(QString(21, QChar(0x5BC6)) + u'x')}, 47005},
        {"31-byte user name", {QString(31, u'u'), SecretText::FromUtf8("pw")}, 0},
        {"32-byte user name", {QString(16, QChar(0xE9)), SecretText::FromUtf8("pw")}, 47006},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.credential.TooLongTextId(), c.tooLongText) << c.name;
        // Fits must agree with TooLongTextId: it is true exactly when no text number is reported.
        EXPECT_EQ(c.credential.Fits(), c.tooLongText == 0) << c.name;
    }
}

TEST_F(CredentialsTest, RememberedCredentialsComeBackInALaterRun)
{
    // Every MemorySecretStore made over these entries sees what the earlier ones wrote to them.
    MemorySecretStore::Entries kept; // outlives the "runs"
    const QString camera = QStringLiteral("02:51:4D:00:13:0A");
    const QString recorder = QStringLiteral("02:51:4D:00:13:0B");
    RememberedCredentials& remembered = RememberedCredentials::Instance();
    remembered.SetStore(std::make_unique<MemorySecretStore>(kept));
    ASSERT_TRUE(remembered.Remember(camera, Credential("installer", "s3cret")));
    ASSERT_TRUE(remembered.Remember(recorder, Credential("Admin", "nvr-pass")));
    // Forgetting removes the recorder from the kept entries, so no later run can restore it.
    ASSERT_TRUE(remembered.Forget(recorder));
    EXPECT_TRUE(remembered.IsRemembered(camera));
    EXPECT_FALSE(remembered.IsRemembered(recorder));

    // The next run: a new store over the same keeping, an empty credential store.
    store.ForgetAllOwn();
    remembered.SetStore(std::make_unique<MemorySecretStore>(kept));
    // A fresh store reports nothing as remembered until Restore has read the kept entries.
    EXPECT_FALSE(remembered.IsRemembered(camera));
    // Restore returns how many credentials it put into the credential store; only the camera's is
    // left, so the result is 1.
    EXPECT_EQ(remembered.Restore(store), 1);
    EXPECT_TRUE(remembered.IsRemembered(camera));
    EXPECT_EQ(store.For(camera).userName, QStringLiteral("installer"));
    EXPECT_EQ(store.For(camera).password.Utf8(), "s3cret");
    // The forgotten recorder gets no own credential back.
    EXPECT_FALSE(store.HasOwn(recorder));
}
