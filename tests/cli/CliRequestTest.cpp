// The command line's parsing and output, without devices: what a line asks
// for, which lines are usage errors, DEVICE forms, result lines and exit
// status, the progress bar and where the password comes from.
#include "cli/CliRequest.h"
#include "cli/DeviceAddress.h"
#include "cli/DeviceJobs.h"
#include "cli/DeviceReport.h"
#include "cli/PasswordSource.h"
#include "common/LanguageManager.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Command = CliRequest::Command;

CliRequest Parse(const QString& line)
{
    return CliRequest::Parse(line.split(u' ', Qt::SkipEmptyParts));
}

} // namespace

TEST(CliRequest, LinesOfEveryCommandParse)
{
    const CliRequest discover = Parse(QStringLiteral("discover --onvif --seconds 5 --csv"));
    EXPECT_TRUE(discover.error.isEmpty()) << discover.error.toStdString();
    EXPECT_EQ(discover.command, Command::Discover);
    EXPECT_TRUE(discover.onvifOnly && discover.csv);
    EXPECT_EQ(discover.seconds, 5);

    const CliRequest set = Parse(QStringLiteral("set onvif://cam1 imaging brightness=60 ir_cut=AUTO --channel 1"));
    ASSERT_TRUE(set.error.isEmpty()) << set.error.toStdString();
    EXPECT_EQ(set.section, SettingsSection::Imaging);
    ASSERT_EQ(set.changes.size(), 2u);
    EXPECT_EQ(set.changes[1].key, QStringLiteral("ir_cut"));
    EXPECT_EQ(set.changes[1].value, QStringLiteral("AUTO"));
    EXPECT_EQ(set.channel, 1);

    const CliRequest upgrade = Parse(QStringLiteral("upgrade --jobs=3 fw.box 10.0.0.1 - 10.0.0.2:3001 --json"));
    ASSERT_TRUE(upgrade.error.isEmpty()) << upgrade.error.toStdString();
    EXPECT_EQ(upgrade.file, QStringLiteral("fw.box"));
    EXPECT_EQ(upgrade.devices, (QStringList{"10.0.0.1", "-", "10.0.0.2:3001"}));
    EXPECT_EQ(upgrade.jobs, 3);
    EXPECT_EQ(Parse(QStringLiteral("reboot 10.0.0.1")).jobs, 8) << "the default";

    const CliRequest osd = Parse(QStringLiteral("set 10.0.0.1 osd text.2=Gate show_time=true"));
    EXPECT_TRUE(osd.error.isEmpty()) << osd.error.toStdString();
    EXPECT_TRUE(Parse(QStringLiteral("get --help")).help);
    EXPECT_TRUE(Parse(QStringLiteral("--version")).version);
}

TEST(CliRequest, UsageErrorsSayWhy)
{
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"", "no command"},
        {"frobnicate 10.0.0.1", "unknown command"},
        {"get 10.0.0.1 colour", "unknown section"},
        {"set 10.0.0.1 imaging hue=4", "unknown key 'hue'"},
        {"set 10.0.0.1 osd text.1=x", "unknown key"},
        {"set 10.0.0.1 network mac=02:00:00:00:00:01", "cannot be changed"},
        {"set 10.0.0.1 imaging brightness", "not KEY=VALUE"},
        {"set 10.0.0.1 imaging", "needs KEY=VALUE"},
        {"info --password secret 10.0.0.1", "never taken on the command line"},
        {"info 10.0.0.1 --password=secret", "never taken on the command line"},
        {"reboot", "needs a DEVICE"},
        {"upgrade fw.box", "needs a DEVICE"},
        {"snapshot 10.0.0.1", "--out"},
        {"discover --json --csv", "exclude each other"},
        {"reboot 10.0.0.1 --jobs 0", "--jobs takes"},
        {"reboot 10.0.0.1 --csv", "does not take --csv"},
        {"discover 10.0.0.1", "no operands"},
        {"get 10.0.0.1 imaging extra", "unexpected"},
    };
    for (const auto& c : cases) {
        const CliRequest request = Parse(QString::fromLatin1(c.line));
        EXPECT_TRUE(request.error.contains(QLatin1String(c.says))) << c.line << ": " << request.error.toStdString();
    }
}

TEST(CliRequest, HelpNamesEveryCommandAndTheDeviceForms)
{
    const QString help = CliHelpText(Command::None);
    for (const char* word : {"discover", "info", "get", "set", "snapshot", "reboot", "apply-template", "upgrade",
                             "onvif://", "QUELLMARK_PASSWORD", "QUELLMARK_CONFINE", "--password-file", "Exit status"})
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
    EXPECT_TRUE(CliHelpText(Command::Snapshot).contains(QLatin1String("--out FILE.png")));
}

TEST(DeviceAddress, FormsOfBothProtocols)
{
    const struct {
        const char* text;
        ProtocolKind protocol;
        const char* host;
        int port;
        const char* user;
        const char* path;
    } cases[] = {
        {"192.168.1.20", ProtocolKind::Ours, "192.168.1.20", 3000, "", ""},
        {"192.168.1.20:3001", ProtocolKind::Ours, "192.168.1.20", 3001, "", ""},
        {"cam-7.site.lan", ProtocolKind::Ours, "cam-7.site.lan", 3000, "", ""},
        {"onvif://192.168.1.30", ProtocolKind::Onvif, "192.168.1.30", 80, "", ""},
        {"onvif://installer@192.168.1.30:8080/onvif/dev", ProtocolKind::Onvif, "192.168.1.30", 8080, "installer",
         "/onvif/dev"},
        {"ONVIF://192.168.1.30/", ProtocolKind::Onvif, "192.168.1.30", 80, "", ""},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<DeviceAddress> address = DeviceAddress::Parse(QString::fromLatin1(c.text), error);
        ASSERT_TRUE(address) << c.text << ": " << error.toStdString();
        EXPECT_EQ(address->target.protocol, c.protocol) << c.text;
        EXPECT_EQ(address->target.address, QLatin1String(c.host)) << c.text;
        EXPECT_EQ(address->target.port, c.port) << c.text;
        EXPECT_EQ(address->target.userName, QLatin1String(c.user)) << c.text;
        EXPECT_EQ(address->target.servicePath, QLatin1String(c.path)) << c.text;
        EXPECT_EQ(address->userGiven, *c.user != 0) << c.text;
    }
}

TEST(DeviceAddress, RefusesPasswordsAndMalformedAddresses)
{
    for (const char* text : {"onvif://admin:secret@10.0.0.1", "10.0.0.1:0", "10.0.0.1:70000", "10.0.0.1:http",
                             "http://10.0.0.1", "onvif://", "-rf", "10.0.0.1;reboot", "", "onvif://10.0.0.1/?x=1"}) {
        QString error;
        EXPECT_FALSE(DeviceAddress::Parse(QString::fromLatin1(text), error)) << text;
        EXPECT_FALSE(error.isEmpty() && *text) << text;
        EXPECT_FALSE(error.contains(QLatin1String("secret"))) << "the password is not repeated";
    }
}

TEST(DeviceAddress, LinesFromStandardInputTakeTheFirstCsvField)
{
    QByteArray text = "device,address,mac,protocol,model,firmware\n"
                      "10.0.0.1:3000,10.0.0.1,02:00:00:00:00:01,ours,IPC,V1\n"
                      "\n# a comment\n"
                      "  onvif://10.0.0.2  \r\n"
                      "10.0.0.3";
    QBuffer input(&text);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadDeviceLines(input), (QStringList{"10.0.0.1:3000", "onvif://10.0.0.2", "10.0.0.3"}));
}

TEST(DeviceReport, LinesExitStatusAndSummary)
{
    LanguageManager::Instance().SetLanguage(kLangIdEnglish);
    DeviceReport done{QStringLiteral("10.0.0.1"), DeviceOutcome::Done, OutcomeWords(DeviceOutcome::Done)};
    done.text = QStringLiteral("model=IPC");
    done.data.insert(QStringLiteral("model"), QStringLiteral("IPC"));
    EXPECT_EQ(ReportWriter::Line(done, false), QByteArray("10.0.0.1\tSucceeded\tmodel=IPC\n"));
    EXPECT_EQ(ReportWriter::Line(done, true),
              QByteArray(R"({"device":"10.0.0.1","message":"Succeeded","model":"IPC","result":"done"})"
                         "\n"));
    const DeviceReport refused{QStringLiteral("onvif://c"), DeviceOutcome::Refused,
                               OutcomeWords(DeviceOutcome::Refused, QStringLiteral("two\nlines"))};
    EXPECT_EQ(ReportWriter::Line(refused, false), QByteArray("onvif://c\tFailed: two lines\n"))
        << "a device's words never break the line";
    EXPECT_EQ(OutcomeWords(DeviceOutcome::LoginRefused, LoginRefusalWords(5)),
              QStringLiteral("Login Failed: Wrong user name or password"));

    const auto report = [](DeviceOutcome outcome) { return DeviceReport{QStringLiteral("d"), outcome}; };
    const struct {
        std::vector<DeviceReport> reports;
        int status;
    } cases[] = {
        {{report(DeviceOutcome::Done), report(DeviceOutcome::Done)}, 0},
        {{report(DeviceOutcome::Done), report(DeviceOutcome::NotSupported)}, 1},
        {{report(DeviceOutcome::BadValue), report(DeviceOutcome::Refused)}, 1},
        {{report(DeviceOutcome::Refused), report(DeviceOutcome::Unreachable)}, 3},
        {{report(DeviceOutcome::LoginRefused), report(DeviceOutcome::Unreachable)}, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExitStatus(c.reports), c.status);
    EXPECT_EQ(Summary(cases[3].reports), QStringLiteral("2 devices: 1 refused, 1 unreachable"));
}

TEST(DeviceJobs, RunsAtMostJobsAtOnceAndKeepsTheOrder)
{
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    int reported = 0;
    const std::vector<DeviceReport> reports = RunDeviceJobs(
        20, 3,
        [&](int index) {
            most = std::max(most.load(), ++running);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --running;
            return DeviceReport{QString::number(index)};
        },
        [&](const DeviceReport&) { ++reported; });
    EXPECT_LE(most.load(), 3);
    EXPECT_GE(most.load(), 2) << "devices are worked on side by side";
    EXPECT_EQ(reported, 20);
    ASSERT_EQ(reports.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reports[static_cast<std::size_t>(i)].device, QString::number(i));
}

TEST(ProgressBar, DrawsOnlyOnATerminal)
{
    EXPECT_EQ(ProgressBar::Render(1.5, 1, 3, 10), QByteArray("\r[#####     ] 1/3 50%"));
    EXPECT_EQ(ProgressBar::Render(3, 3, 3, 4), QByteArray("\r[####] 3/3 100%"));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        ProgressBar bar(file, 2);
        EXPECT_FALSE(bar.Shown());
        bar.Set(0, 0.5);
    }
    EXPECT_EQ(std::ftell(file), 0) << "nothing goes to a file or a pipe";
    std::fclose(file);
}

TEST(PasswordSource, FileThenEnvironmentThenStoreThenPrompt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("from-file\r\nsecond line\n");
    file.close();
    int prompts = 0;
    const auto prompt = [&prompts]() -> std::optional<QString> {
        ++prompts;
        return QStringLiteral("typed");
    };
    const auto stored = [](const DeviceTarget& target) -> std::optional<QString> {
        if (target.address == QLatin1String("10.0.0.1"))
            return QStringLiteral("stored");
        return std::nullopt;
    };
    const DeviceTarget known{QStringLiteral("10.0.0.1")};
    const DeviceTarget other{QStringLiteral("10.0.0.2")};
    QString error;

    PasswordSource fromFile;
    ASSERT_TRUE(fromFile.Prepare({path, QStringLiteral("env"), stored, prompt}, error));
    EXPECT_EQ(fromFile.PasswordFor(known), QStringLiteral("from-file"));

    PasswordSource fromEnvironment;
    ASSERT_TRUE(fromEnvironment.Prepare({{}, QStringLiteral("env"), stored, prompt}, error));
    EXPECT_EQ(fromEnvironment.PasswordFor(other), QStringLiteral("env"));

    PasswordSource fromStore;
    ASSERT_TRUE(fromStore.Prepare({{}, std::nullopt, stored, prompt}, error));
    EXPECT_EQ(fromStore.PasswordFor(known), QStringLiteral("stored"));
    EXPECT_EQ(fromStore.PasswordFor(other), QStringLiteral("typed"));
    EXPECT_EQ(fromStore.PasswordFor(other), QStringLiteral("typed"));
    EXPECT_EQ(prompts, 1) << "asked once";
    EXPECT_EQ(prompts, 1);

    PasswordSource missing;
    EXPECT_FALSE(missing.Prepare({dir.filePath(QStringLiteral("none")), std::nullopt, {}, {}}, error));
    EXPECT_TRUE(error.contains(QLatin1String("password file")));
    PasswordSource nothing;
    ASSERT_TRUE(nothing.Prepare({}, error));
    EXPECT_EQ(nothing.PasswordFor(other), QString()) << "no terminal: an empty password";
}
