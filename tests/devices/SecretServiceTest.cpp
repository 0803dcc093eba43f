// Remembered credentials through a real Secret Service: the test starts a
// D-Bus session bus of its own (dbus-daemon with its own configuration) and
// gnome-keyring-daemon, unlocked with a test password given on its standard
// input, under a temporary HOME and XDG folders. Credentials stored there
// come back after the keyring daemon and the store have restarted, and no
// file under the temporary HOME holds the password in clear.
#include "devices/LibsecretStore.h"
#include "devices/RememberedCredentials.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr char kKeyringPassword[] = "keyring-test-unlock";
constexpr char kDevicePassword[] = "Cam3ra-s3cret-\xE5\xAF\x86\xE7\xA0\x81"; // with two CJK letters
const QString kDevice = QStringLiteral("02:51:4D:00:13:0A");

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return done();
}

class SecretServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* program : {"dbus-daemon", "gnome-keyring-daemon"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"config", "data", "cache", "run"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                                 "DBUS_SESSION_BUS_ADDRESS"})
            saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", Path("config").toLocal8Bit());
        qputenv("XDG_DATA_HOME", Path("data").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", Path("cache").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", Path("run").toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + Path("bus")).toLocal8Bit());
        StartBus();
        StartKeyring();
    }
    void TearDown() override
    {
        RememberedCredentials::Instance().SetStore(nullptr);
        CredentialStore::Instance().ForgetAllOwn();
        Stop(keyring);
        Stop(bus);
        for (const auto& [name, value] : saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }

    QString Path(const char* name) const { return QDir(home.path()).filePath(QString::fromLatin1(name)); }

    void StartBus()
    {
        QFile config(Path("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:path=%1</listen>"
                           "<auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                           "</policy></busconfig>\n")
                .arg(Path("bus"))
                .toUtf8());
        config.close();
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork")});
        ASSERT_TRUE(bus.waitForStarted(5000));
        ASSERT_TRUE(WaitUntil([this] { return QFile::exists(Path("bus")); }, 5000));
    }
    // The keyring daemon, unlocked (and on the first start created) with the
    // test password, which it reads from its standard input.
    void StartKeyring()
    {
        keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            {QStringLiteral("--foreground"), QStringLiteral("--components=secrets"), QStringLiteral("--unlock")});
        ASSERT_TRUE(keyring.waitForStarted(5000));
        keyring.write(kKeyringPassword);
        keyring.waitForBytesWritten(5000);
        keyring.closeWriteChannel();
    }
    static void Stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
    // Whether any file under the temporary HOME holds the bytes.
    bool AnyFileHolds(const QByteArray& bytes) const
    {
        QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(bytes))
                return true;
        }
        return false;
    }

    QTemporaryDir home;
    QProcess bus;
    QProcess keyring;
    std::vector<std::pair<const char*, QByteArray>> saved;
};

} // namespace

TEST_F(SecretServiceTest, RememberedCredentialsSurviveARestartAndNoFileHoldsThePassword)
{
    const DeviceCredential credential{QStringLiteral("installer"), SecretText::FromUtf8(kDevicePassword)};
    RememberedCredentials& remembered = RememberedCredentials::Instance();
    remembered.SetStore(std::make_unique<LibsecretStore>());
    // The daemon takes its name on the bus a moment after it starts.
    ASSERT_TRUE(WaitUntil([&] { return remembered.Remember(kDevice, credential); }, 10000))
        << keyring.readAllStandardError().toStdString();
    // Remembering again replaces the entry, also under another user name.
    ASSERT_TRUE(remembered.Remember(kDevice, {QStringLiteral("Admin"), SecretText::FromUtf8(kDevicePassword)}));
    ASSERT_TRUE(remembered.Remember(QStringLiteral("10.0.0.7"), {QStringLiteral("Admin"), SecretText::FromUtf8("x")}));
    ASSERT_TRUE(remembered.Forget(QStringLiteral("10.0.0.7")));

    // The program and the keyring daemon end; both start again.
    remembered.SetStore(nullptr);
    CredentialStore::Instance().ForgetAllOwn();
    Stop(keyring);
    StartKeyring();
    remembered.SetStore(std::make_unique<LibsecretStore>());
    int restored = 0;
    ASSERT_TRUE(WaitUntil([&] { return (restored = remembered.Restore(CredentialStore::Instance())) > 0; }, 10000));
    EXPECT_EQ(restored, 1);
    const DeviceCredential back = CredentialStore::Instance().For(kDevice);
    EXPECT_EQ(back.userName, QStringLiteral("Admin"));
    EXPECT_EQ(back.password.Utf8(), kDevicePassword);
    EXPECT_FALSE(CredentialStore::Instance().HasOwn(QStringLiteral("10.0.0.7")));

    // The keyring lies encrypted in the data folder; nothing in the config
    // folder, or anywhere else under HOME, holds the password in clear.
    EXPECT_FALSE(QDir(Path("data") + QStringLiteral("/keyrings")).isEmpty());
    EXPECT_FALSE(AnyFileHolds(QByteArray(kDevicePassword)));
}

TEST_F(SecretServiceTest, WithoutASessionBusNothingIsStoredAndNothingIsStarted)
{
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    LibsecretStore store;
    EXPECT_FALSE(store.Save({kDevice, {QStringLiteral("Admin"), SecretText::FromUtf8(kDevicePassword)}}));
    EXPECT_TRUE(store.LoadAll().empty());
}
