// The library against the real simulator process: a killed devsim is a lost
// connection, and what a session wrote survives a restart of devsim.
#include "devlink/DevLinkLab.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

using namespace DevLinkLab;

namespace {

class DevsimProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadLibrary();
        ASSERT_TRUE(dir.isValid());
        // Keeps the port in 20000..39999 and ties it to this process's ID: pid 12345 gives 32345
        // and pid 45000 gives 25000, so two test processes whose IDs differ modulo 20000 ask for
        // different ports.
        port = 20000 + getpid() % 20000;
        QFile fleet(dir.filePath(QStringLiteral("fleet.json")));
        ASSERT_TRUE(fleet.open(QIODevice::WriteOnly));
        // The single device listens on that port and takes kPassword, which are the port and
        // password LogonToDevsim uses; %1 and %2 are filled in by the two arg calls.
        fleet.write(QStringLiteral(R"({"devices": [{"mac": "02:00:00:00:10:01", "ip": "127.0.0.61",
            "mask": "255.0.0.0", "service_port": %1, "product_code": 208, "channels": 1,
            "password": "%2"}]})")
                        .arg(port)
                        .arg(QString::fromLatin1(kPassword))
                        .toUtf8());
    }
    void TearDown() override { Stop(); }

    // Returns true only after devsim writes "devsim ready" to standard output. The state directory
    // is the same on every call within one test, which is what lets a second start find what the
    // first run stored.
    bool Start()
    {
        process.setProgram(QStringLiteral(QM_BIN_DIR "/devsim"));
        process.setArguments({QStringLiteral("--fleet"), dir.filePath(QStringLiteral("fleet.json")),
                              QStringLiteral("--state"), dir.filePath(QStringLiteral("state")),
                              QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--wsd-port"),
                              QStringLiteral("0")});
        // Standard error goes straight to the test's own stderr, so readAll below sees only
        // standard output.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // mkpath also succeeds when the directory already exists, as it does on the second Start.
        QDir(dir.path()).mkpath(QStringLiteral("state"));
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // Each chunk that arrives is searched. The loop gives up once 5 s pass with nothing new or
        // once the process ends.
        while (process.waitForReadyRead(5000))
            if (process.readAll().contains("devsim ready"))
                return true;
        return false;
    }
    void Kill()
    {
        process.kill(); // SIGKILL: the kernel closes every socket
        process.waitForFinished(5000);
    }
    // Asks devsim to end first and falls back to Kill after 5 s. Nothing happens when no process
    // runs, so TearDown is harmless after a test that already called Kill.
    void Stop()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                Kill();
        }
    }
    // Returns the logon ID only once the logon-OK notice arrives within 5 s, and -1 on a refused
    // call or a timeout.
    int LogonToDevsim()
    {
        const int id = DevLink().Logon("", "127.0.0.61", "Admin", kPassword, "", port);
        if (id < 0 || !Recorder::Instance().WaitFor(id, DEVLINK_NOTIFY_LOGON_STATE, DEVLINK_LOGON_OK, 5s))
            return -1;
        return id;
    }

    QTemporaryDir dir;
    QProcess process;
    int port = 0;
};

} // namespace

TEST_F(DevsimProcess, KilledSimulatorIsALostConnectionAndSettingsSurviveRestart)
{
    ASSERT_TRUE(Start());
    const int first = LogonToDevsim();
    ASSERT_GE(first, 1);
    int type = 0;
    ASSERT_EQ(DevLink().GetProductType(first, &type), 0);
    // Only the low 16 bits are compared, against the product_code 208 written into fleet.json.
    EXPECT_EQ(type & 0xFFFF, 208);
    ASSERT_EQ(DevLink().SetFrameRate(first, 0, 7, 1), 0);
    // The change report is awaited so the kill comes after devsim has taken the new rate of 7.
    // Without the wait the kill could race the write, and the second session would read an old
    // value.
    ASSERT_TRUE(Recorder::Instance().NextChange(first));
    Kill();
    // The kill must reach the application as a lost connection with the offline state, not as
    // silence; Logoff then frees the first ID.
    ASSERT_TRUE(Recorder::Instance().WaitFor(first, DEVLINK_NOTIFY_CONNECTION_LOST, DEVLINK_LOGON_OFFLINE, 5s));
    DevLink().Logoff(first);

    // Same fleet and state directory, so the value stored by the first run must come back through
    // a fresh logon.
    ASSERT_TRUE(Start());
    const int second = LogonToDevsim();
    ASSERT_GE(second, 1);
    int rate = 0;
    EXPECT_EQ(DevLink().GetFrameRate(second, 0, &rate, 1), 0);
    EXPECT_EQ(rate, 7);
    DevLink().Logoff(second);
}

namespace {

// True once the process is gone or only a zombie waiting to be reaped.
bool Gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The last ')' is used because the name in parentheses may itself hold ')'. The state letter
    // sits two bytes after it: in "1234 (devsim) Z ..." the ')' is at 12 and the letter at 14.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) == "Z";
}

} // namespace

TEST_F(DevsimProcess, ASimulatorStartedToDieWithItsParentEndsWithIt)
{
    // A shell stands in for a test killed by its time-out: it starts devsim
    // in the background, says its process ID and ends.
    QProcess shell;
    // The script reads "$0" as the devsim path and "$1" as the fleet path. Devsim's output is
    // discarded, so the shell prints only the background process ID; the shell then sleeps 1 s and
    // exits, orphaning devsim.
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("\"$0\" --fleet \"$1\" --port 0 --wsd-port 0 --die-with-parent >/dev/null 2>&1 & "
                                "echo $!; sleep 1"),
                 QStringLiteral(QM_BIN_DIR "/devsim"), dir.filePath(QStringLiteral("fleet.json"))});
    ASSERT_TRUE(shell.waitForFinished(10000));
    const qint64 pid = shell.readAllStandardOutput().trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    // Polls every 20 ms for up to 5 s after the shell has exited.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!Gone(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Gone(pid));
    // Ends a leftover devsim so it cannot outlive the test run.
    if (!Gone(pid))
        kill(static_cast<pid_t>(pid), SIGKILL); // ours: started by this test
}
