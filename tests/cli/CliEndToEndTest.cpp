// quellmark-cli as a user runs it: the installed program's layout (the
// device libraries beside it), simulated devices in devsim, the password in
// QUELLMARK_PASSWORD or a password file, never on the command line. Checks
// output, exit status and what the devices keep in their state files.
#include "DevsimRunner.h"
#include "TemplateSamples.h"

#include "batch/TemplateFile.h"
#include "sim/media/FirmwareMaker.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kPassword = "cli-e2e-pw";
constexpr int kProductCode = 208;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with its output and errors in files (no pipe can fill
// up) and input on standard input.
CliRun Cli(const std::vector<std::string>& arguments, const std::string& input = {})
{
    QTemporaryDir dir;
    const std::string outPath = dir.filePath(QStringLiteral("out")).toStdString();
    const std::string errPath = dir.filePath(QStringLiteral("err")).toStdString();
    const std::string inPath = dir.filePath(QStringLiteral("in")).toStdString();
    QFile in(QString::fromStdString(inPath));
    in.open(QIODevice::WriteOnly);
    in.write(input.data(), static_cast<qint64>(input.size()));
    in.close();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {QM_BIN_DIR "/quellmark-cli"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CliRun run;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    const auto read = [](const std::string& path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    };
    run.out = read(outPath);
    run.err = read(errPath);
    return run;
}

class CliEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        qputenv("XDG_STATE_HOME", s_dir->filePath(QStringLiteral("xdg-state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        qputenv("QUELLMARK_PASSWORD", kPassword);
        s_sim = new DevsimRunner;
        ASSERT_TRUE(s_sim->Start(s_dir->path().toStdString(), Fleet())) << s_sim->Error();
    }
    static void TearDownTestSuite()
    {
        delete s_sim;
        delete s_dir;
        qunsetenv("QUELLMARK_PASSWORD");
    }

    // A loopback subnet of this process's own.
    static std::string Ip(int host)
    {
        return "127." + std::to_string(100 + getpid() % 100) + ".9." + std::to_string(host);
    }
    static std::string Mac(int host) { return "02:00:00:00:C1:" + std::to_string(10 + host); }

    static std::string OurDevice(int host)
    {
        return R"({"mac": ")" + Mac(host) + R"(", "ip": ")" + Ip(host) +
               R"(", "mask": "255.0.0.0", "device_type": 18, "product_code": )" + std::to_string(kProductCode) +
               R"(, "channels": 1, "factory_id": "IPC-208", "kernel_version": "V1.0 old", "password": ")" + kPassword +
               "\"}";
    }
    static std::string Fleet()
    {
        return R"({"options": {"reboot_silence_ms": 600}, "devices": [)" + OurDevice(10) + "," + OurDevice(11) + "," +
               OurDevice(12) + "]}";
    }

    // What a device keeps, from its state file.
    static QJsonObject State(int host)
    {
        QString name = QString::fromStdString(Mac(host)).remove(u':');
        QFile file(s_dir->filePath(QStringLiteral("state/%1.json").arg(name)));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    static QString Path(const char* name) { return s_dir->filePath(QLatin1String(name)); }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline DevsimRunner* s_sim = nullptr;
};

} // namespace

TEST_F(CliEndToEnd, CommandLinesOfOurProtocol)
{
    QFile wrong(Path("wrong-password"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("not-the-password\n");
    wrong.close();
    const std::string a = Ip(10);
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* out; // in standard output
        const char* err; // in standard error
    } cases[] = {
        {{"info", a, "--json"}, 0, R"("protocol":"ours")", ""},
        {{"info", a}, 0, "\tSucceeded\t", ""},
        {{"info", a + ":3000", Ip(99)}, 3, "Login Timeout", "2 devices: 1 done, 1 unreachable"},
        {{"info", a, "--password-file", Path("wrong-password").toStdString()}, 4, "Login Failed", ""},
        {{"info", a, "--password-file", Path("missing").toStdString()}, 2, "", "cannot read the password file"},
        {{"get", a, "colour"}, 2, "", "unknown section 'colour'"},
        {{"set", a, "imaging", "hue=4"}, 2, "", "unknown key 'hue'"},
        {{"set", "onvif://" + a + ":99999", "imaging", "brightness=4"}, 2, "", "is not onvif://"},
        {{"apply-template", Path("missing.tpl").toStdString(), a}, 2, "", "The template cannot be used"},
        {{"upgrade", Path("missing.box").toStdString(), a}, 2, "", "cannot read the firmware file"},
        {{"reboot", "--password", "x", a}, 2, "", "never taken on the command line"},
    };
    const QJsonObject before = State(10);
    for (const auto& c : cases) {
        const CliRun run = Cli(c.arguments);
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + ' ';
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << line << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << line << "\n" << run.err;
        EXPECT_EQ(run.out.find(kPassword), std::string::npos);
        EXPECT_EQ(run.err.find(kPassword), std::string::npos);
    }
    EXPECT_EQ(State(10), before) << "bad input changed nothing";

    const CliRun reboot = Cli({"reboot", a});
    EXPECT_EQ(reboot.status, 0) << reboot.out << reboot.err;
    EXPECT_NE(reboot.out.find("Device rebooting"), std::string::npos) << reboot.out;
}

TEST_F(CliEndToEnd, TemplateAppliesTheRecordToOurDevicesAndSaysWhatDoesNotApply)
{
    tTempletParam record = TemplateSamples::FullTemplate();
    TemplateSettings settings;
    settings.imaging = {{QStringLiteral("brightness"), QStringLiteral("70")}};
    ASSERT_TRUE(SaveTemplate(Path("site.tpl"), record, settings));
    const QJsonObject before = State(11);

    const CliRun run = Cli({"apply-template", Path("site.tpl").toStdString(), Ip(11), "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(line.value(QStringLiteral("message")).toString(), QStringLiteral("Setup Succeeded")) << run.out;
    EXPECT_NE(run.out.find(R"({"outcome":"not_applicable","reason":"","section":"imaging"})"), std::string::npos)
        << run.out;
    EXPECT_NE(State(11).value(QStringLiteral("settings")), before.value(QStringLiteral("settings")))
        << "the device keeps the template's values";
}

TEST_F(CliEndToEnd, DiscoveredDevicesPipedIntoUpgradeAreAllUpgraded)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Package;
    fields.target = FirmwareHeader::Target::System;
    fields.version = "V2.0 new";
    fields.deviceTypes = {kProductCode};
    std::string error;
    ASSERT_TRUE(FirmwareMaker::WriteGenerated(Path("fw.box").toStdString(), fields, 256 * 1024, 7, error)) << error;

    const CliRun discover = Cli({"discover", "--csv", "--seconds", "3"});
    ASSERT_EQ(discover.status, 0) << discover.err;
    for (int host : {10, 11, 12})
        ASSERT_NE(discover.out.find(Ip(host) + ":3000," + Ip(host) + "," + Mac(host) + ",ours,IPC-208,"),
                  std::string::npos)
            << discover.out;

    const CliRun upgrade = Cli({"upgrade", Path("fw.box").toStdString(), "-", "--jobs", "2"}, discover.out);
    EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    EXPECT_NE(upgrade.err.find("3 devices: 3 done"), std::string::npos) << upgrade.err;
    EXPECT_EQ(upgrade.err.find('\r'), std::string::npos) << "no progress bar when standard error is a file";
    for (int host : {10, 11, 12})
        EXPECT_EQ(State(host).value(QStringLiteral("kernel_version")).toString(), QStringLiteral("V2.0 new")) << host;
}
