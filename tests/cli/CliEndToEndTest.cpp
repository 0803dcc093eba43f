// quellmark-cli as a user runs it: the installed program's layout (the
// device libraries beside it), simulated devices in devsim, the password in
// QUELLMARK_PASSWORD or a password file, never on the command line. Checks
// output, exit status and what the devices keep in their state files.
#include "DevsimRunner.h"
#include "PictureLuma.h"
#include "TemplateSamples.h"

#include "batch/TemplateFile.h"
#include "sim/media/FirmwareMaker.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonArray>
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

// Set as QUELLMARK_PASSWORD for every run and as each simulated device's password; RunCases fails
// if it shows up in any output.
constexpr const char* kPassword = "cli-e2e-pw";
// Written into each of our devices and listed, with the camera code, as a device type of the
// generated firmware, so one image fits the whole fleet.
constexpr int kProductCode = 208;
constexpr int kCameraProductCode = 256; // what the simulator's ONVIF cameras take images for

// status stays -1 when the spawn fails or the program does not exit normally, for example when a
// signal ends it.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with its output and errors in files (no pipe can fill
// up) and input on standard input.
CliRun Cli(const std::vector<std::string>& arguments, const std::string& input = {})
{
    // The directory and its three files go away when Cli returns, after both outputs are read, so
    // runs never share files.
    QTemporaryDir dir;
    const std::string outPath = dir.filePath(QStringLiteral("out")).toStdString();
    const std::string errPath = dir.filePath(QStringLiteral("err")).toStdString();
    const std::string inPath = dir.filePath(QStringLiteral("in")).toStdString();
    QFile in(QString::fromStdString(inPath));
    // Standard input is always this file, empty when no input is given, so a program reading it
    // gets end of file rather than the test's own input.
    in.open(QIODevice::WriteOnly);
    in.write(input.data(), static_cast<qint64>(input.size()));
    in.close();
    // The file actions open descriptors 0, 1 and 2 in the child before the program starts; the
    // output files are truncated so nothing from another run remains.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // QM_BIN_DIR places the program as installed, and posix_spawn takes argv[0] as a path without
    // searching PATH.
    std::vector<std::string> args = {QM_BIN_DIR "/quellmark-cli"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CliRun run;
    // environ hands the child the variables SetUpTestSuite set: the XDG directories and the
    // password.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // waitpid waits with no time limit, so a program that hangs hangs the test.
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

// One temporary directory and one simulator serve every test in the suite, so what a test changes
// on a device, such as its brightness, firmware or a reboot, is still there for the tests after
// it.
class CliEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        // Both XDG variables point into the temporary directory, so a program following the XDG
        // base directory rules keeps its state and configuration there.
        qputenv("XDG_STATE_HOME", s_dir->filePath(QStringLiteral("xdg-state")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", s_dir->filePath(QStringLiteral("xdg-config")).toLocal8Bit());
        qputenv("QUELLMARK_PASSWORD", kPassword);
        s_sim = new DevsimRunner;
        // Start gets the directory, where each device's state file lands under state/, and the
        // fleet JSON; Error() explains a failed start.
        ASSERT_TRUE(s_sim->Start(s_dir->path().toStdString(), Fleet())) << s_sim->Error();
    }
    static void TearDownTestSuite()
    {
        // The simulator is deleted before the directory that holds its state files.
        delete s_sim;
        delete s_dir;
        qunsetenv("QUELLMARK_PASSWORD");
    }

    // A loopback subnet of this process's own.
    static std::string Ip(int host)
    {
        return "127." + std::to_string(100 + getpid() % 100) + ".9." + std::to_string(host);
    }
    // The last byte is host + 10 in decimal text, so host 10 gives 02:00:00:00:C1:20; the leading
    // 02 marks a locally administered address.
    static std::string Mac(int host) { return "02:00:00:00:C1:" + std::to_string(10 + host); }

    // One device of our protocol with one channel; its kernel_version V1.0 old is what the upgrade
    // test expects to become V2.0 new.
    static std::string OurDevice(int host)
    {
        return R"({"mac": ")" + Mac(host) + R"(", "ip": ")" + Ip(host) +
               R"(", "mask": "255.0.0.0", "device_type": 18, "product_code": )" + std::to_string(kProductCode) +
               R"(, "channels": 1, "factory_id": "IPC-208", "kernel_version": "V1.0 old", "password": ")" + kPassword +
               "\"}";
    }
    // An ONVIF-only camera on HTTP port 8080, the port OnvifDevice addresses; auth picks the
    // authentication scheme, and the fleet gives host 20 digest and host 21 wsse so both are
    // exercised.
    static std::string Camera(int host, const char* auth)
    {
        return R"({"mac": ")" + Mac(host) + R"(", "ip": ")" + Ip(host) +
               R"(", "mask": "255.0.0.0", "onvif_only": true, "http_port": 8080, "rtsp_port": 8554, "product_code": )" +
               std::to_string(kCameraProductCode) + R"(, "onvif_name": "Cam )" + std::to_string(host) +
               R"(", "onvif_auth": ")" + auth +
               R"(", "onvif_firmware": "V1.0 old", "onvif_reboot_ms": 400, "password": ")" + kPassword + "\"}";
    }
    static std::string Fleet()
    {
        // Hosts 10 to 12 speak our protocol and 20 and 21 are cameras; 98 and 99 belong to no
        // device, so tests use them as unreachable addresses.
        return R"({"options": {"reboot_silence_ms": 600}, "devices": [)" + OurDevice(10) + "," + OurDevice(11) + "," +
               OurDevice(12) + "," + Camera(20, "digest") + "," + Camera(21, "wsse") + "]}";
    }
    static std::string OnvifDevice(int host) { return "onvif://" + Ip(host) + ":8080"; }
    // The camera's ONVIF state: imaging, encoders, OSDs, time, firmware.
    static QJsonObject OnvifState(int host)
    {
        // A missing state file or key yields an empty object, so comparisons still run.
        return State(host).value(QStringLiteral("settings")).toObject().value(QStringLiteral("onvif")).toObject();
    }

    // What a device keeps, from its state file.
    static QJsonObject State(int host)
    {
        // The state file name is the MAC without colons, e.g. 02000000C120.json for host 10.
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

// out and err are searched for as substrings, and an empty text is found in any string, so ""
// leaves that stream unchecked.
struct CliCase {
    std::vector<std::string> arguments;
    int status;
    const char* out; // in standard output
    const char* err; // in standard error
};

void RunCases(const std::vector<CliCase>& cases)
{
    for (const CliCase& c : cases) {
        const CliRun run = Cli(c.arguments);
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + ' ';
        EXPECT_EQ(run.status, c.status) << line << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << line << "\n" << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << line << "\n" << run.err;
        // For every case, neither stream may echo the password, even when the run fails.
        EXPECT_EQ(run.out.find(kPassword), std::string::npos);
        EXPECT_EQ(run.err.find(kPassword), std::string::npos);
    }
}

// Mean luma of a PNG file; -1 when it does not load.
double MeanLuma(const QString& path)
{
    const QImage image(path);
    // The QImage overload from PictureLuma.h does the measuring; a missing or unreadable file
    // gives -1, which fails the ASSERT_GE in the snapshot test.
    return image.isNull() ? -1 : MeanLuma(image);
}

} // namespace

TEST_F(CliEndToEnd, CommandLinesOfOurProtocol)
{
    QFile wrong(Path("wrong-password"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    // A password file with the wrong content; the row using it expects exit status 4 and Login
    // Failed.
    wrong.write("not-the-password\n");
    wrong.close();
    const std::string a = Ip(10);
    const QJsonObject before = State(10);
    // Exit statuses these rows expect: 0 success, 1 an operation the device refused or does not
    // support, 2 input refused with a message on standard error, 3 an unreachable device, 4 a
    // failed login. With one device done and one unreachable, the run exits 3 and sums up on
    // standard error.
    RunCases({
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
        {{"get", a, "imaging"}, 1, "Not supported", ""},
    });
    EXPECT_EQ(State(10), before) << "bad input changed nothing";

    // The reboot comes after the comparison above, so it is not part of what must leave the state
    // unchanged.
    const CliRun reboot = Cli({"reboot", a});
    EXPECT_EQ(reboot.status, 0) << reboot.out << reboot.err;
    EXPECT_NE(reboot.out.find("Device rebooting"), std::string::npos) << reboot.out;
}

TEST_F(CliEndToEnd, TemplateAppliesTheRecordToOurDevicesAndSaysWhatDoesNotApply)
{
    // The full record plus an imaging section; our device takes the record and reports imaging as
    // not applicable.
    tTempletParam record = TemplateSamples::FullTemplate();
    TemplateSettings settings;
    settings.imaging = {{QStringLiteral("brightness"), QStringLiteral("70")}};
    ASSERT_TRUE(SaveTemplate(Path("site.tpl"), record, settings));
    const QJsonObject before = State(11);

    const CliRun run = Cli({"apply-template", Path("site.tpl").toStdString(), Ip(11), "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
    EXPECT_EQ(line.value(QStringLiteral("message")).toString(), QStringLiteral("Setup Succeeded")) << run.out;
    // The search is for exact text, so the key order and spacing of this JSON output must match.
    EXPECT_NE(run.out.find(R"({"outcome":"not_applicable","reason":"","section":"imaging"})"), std::string::npos)
        << run.out;
    // Only that the settings changed is checked, not which values they took.
    EXPECT_NE(State(11).value(QStringLiteral("settings")), before.value(QStringLiteral("settings")))
        << "the device keeps the template's values";
}

TEST_F(CliEndToEnd, DiscoveredDevicesPipedIntoUpgradeAreAllUpgraded)
{
    // One image for both kinds of device.
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.target = FirmwareHeader::Target::System;
    fields.version = "V2.0 new";
    fields.deviceTypes = {kProductCode, kCameraProductCode};
    std::string error;
    ASSERT_TRUE(FirmwareMaker::WriteGenerated(Path("fw.bin").toStdString(), fields, 256 * 1024, 7, error)) << error;

    const CliRun discover = Cli({"discover", "--csv", "--seconds", "3"});
    ASSERT_EQ(discover.status, 0) << discover.err;
    for (int host : {10, 11, 12})
        ASSERT_NE(discover.out.find(Ip(host) + ":3000," + Ip(host) + "," + Mac(host) + ",ours,IPC-208,"),
                  std::string::npos)
            << discover.out;
    for (int host : {20, 21})
        ASSERT_NE(discover.out.find(OnvifDevice(host) + "," + Ip(host) + ","), std::string::npos) << discover.out;
    // --onvif limits discovery to cameras, so host 10 of our protocol must not appear.
    const CliRun onvifOnly = Cli({"discover", "--onvif", "--json", "--seconds", "2"});
    EXPECT_EQ(onvifOnly.out.find(Ip(10)), std::string::npos) << onvifOnly.out;
    EXPECT_NE(onvifOnly.out.find(R"("device":")" + OnvifDevice(21) + "\""), std::string::npos) << onvifOnly.out;

    // "-" takes the device list from standard input, here the CSV that discovery printed, so all
    // five devices are named only through that text.
    const CliRun upgrade = Cli({"upgrade", Path("fw.bin").toStdString(), "-", "--jobs", "2"}, discover.out);
    EXPECT_EQ(upgrade.status, 0) << upgrade.out << upgrade.err;
    EXPECT_NE(upgrade.err.find("5 devices: 5 done"), std::string::npos) << upgrade.err;
    // Standard error is a file in every Cli run, and no carriage return may appear in it.
    EXPECT_EQ(upgrade.err.find('\r'), std::string::npos) << "no progress bar when standard error is a file";
    // Our devices report the version as kernel_version at the top of their state, cameras as
    // firmware in their ONVIF settings.
    for (int host : {10, 11, 12})
        EXPECT_EQ(State(host).value(QStringLiteral("kernel_version")).toString(), QStringLiteral("V2.0 new")) << host;
    for (int host : {20, 21})
        EXPECT_EQ(OnvifState(host).value(QStringLiteral("firmware")).toString(), QStringLiteral("V2.0 new")) << host;
}

TEST_F(CliEndToEnd, CommandLinesOfOnvifCameras)
{
    // The file is written again here so this test does not depend on the first one having run.
    QFile wrong(Path("wrong-password"));
    ASSERT_TRUE(wrong.open(QIODevice::WriteOnly));
    wrong.write("not-the-password\n");
    wrong.close();
    const std::string camera = OnvifDevice(20);
    const QJsonObject before = OnvifState(20);
    // Rows that must be refused: brightness 500 or 101 outside 0 to 100, a resolution out of range
    // and a non-numeric sharpness. Since contrast=60 travels with the bad brightness=101 and the
    // state must still equal the earlier copy, a refused set stores none of its values. Host 98 is
    // in no device, so the last row exits 3.
    RunCases({
        {{"info", camera, "--json"}, 0, R"("model":"Cam 20")", ""},
        {{"info", OnvifDevice(21)}, 0, "protocol=onvif", ""},
        {{"get", camera, "imaging", "--json"}, 0, R"("brightness":{"maximum":100,"minimum":0,"value":"50"})", ""},
        {{"get", camera, "encoder"}, 0, "codec=H264\t(H264|H265|JPEG)", ""},
        {{"set", camera, "imaging", "brightness=500"}, 1, "Failed: brightness: 500 is outside 0 to 100", ""},
        {{"set", camera, "imaging", "contrast=60", "brightness=101"}, 1, "brightness", ""},
        {{"set", camera, "encoder", "resolution=9999x9999"}, 1, "out of range", ""},
        {{"set", camera, "imaging", "sharpness=x1"}, 1, "sharpness", ""},
        {{"info", camera, "--password-file", Path("wrong-password").toStdString()},
         4,
         "Login Failed: Wrong user name or password",
         ""},
        {{"info", "onvif://" + Ip(98) + ":8080"}, 3, "", ""},
    });
    EXPECT_EQ(OnvifState(20), before) << "refused values changed nothing";

    // These runs do change the camera; --channel 1 selects the second encoder, which the checks
    // below read as encoders[1].
    RunCases({
        {{"set", camera, "imaging", "brightness=80", "contrast=40"}, 0, "Succeeded", ""},
        {{"set", camera, "encoder", "frame_rate=15", "bit_rate=1024", "--channel", "1"}, 0, "Succeeded", ""},
        {{"set", camera, "time", "ntp=10.1.2.3,ntp.example", "timezone=CET-1CEST,M3.5.0,M10.5.0/3"},
         0,
         "Succeeded",
         ""},
    });
    const QJsonObject after = OnvifState(20);
    const QJsonObject imaging = after.value(QStringLiteral("imaging")).toArray().at(0).toObject();
    EXPECT_EQ(imaging.value(QStringLiteral("brightness")).toDouble(), 80);
    EXPECT_EQ(imaging.value(QStringLiteral("contrast")).toDouble(), 40);
    const QJsonObject sub = after.value(QStringLiteral("encoders")).toArray().at(1).toObject();
    EXPECT_EQ(sub.value(QStringLiteral("frame_rate")).toInt(), 15);
    // bit_rate=1024 lands in the state as kbps.
    EXPECT_EQ(sub.value(QStringLiteral("kbps")).toInt(), 1024);
    // The ntp value is split at its comma into two servers, while the time zone text keeps its
    // commas whole.
    EXPECT_EQ(after.value(QStringLiteral("ntp_servers")).toArray().size(), 2);
    EXPECT_EQ(after.value(QStringLiteral("time_zone")).toString(), QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3"));
}

TEST_F(CliEndToEnd, SnapshotIsTheLivePictureAndFollowsBrightness)
{
    const std::string camera = OnvifDevice(21);
    double previous = -1;
    // Each brightness must raise the mean luma by more than 10 over the previous picture; previous
    // starts at -1, so the first picture only needs a luma above 9.
    for (const int brightness : {10, 50, 90}) {
        ASSERT_EQ(Cli({"set", camera, "imaging", "brightness=" + std::to_string(brightness)}).status, 0);
        const QString png = Path("snap.png");
        // The old PNG is removed so a picture left from the previous pass cannot satisfy the
        // checks.
        QFile::remove(png);
        const CliRun run = Cli({"snapshot", camera, "--out", png.toStdString()});
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const double luma = MeanLuma(png);
        ASSERT_GE(luma, 0) << "a PNG file";
        EXPECT_GT(luma, previous + 10) << "brightness " << brightness;
        previous = luma;
    }
}

TEST_F(CliEndToEnd, TemplateOnAMixedFleetAppliesWhatEachProtocolUnderstands)
{
    TemplateSettings settings;
    settings.imaging = {{QStringLiteral("brightness"), QStringLiteral("65")}};
    // The first encoder entry is empty and the second holds gop, matching encoder[1] in the
    // expected output, just as the single OSD entry appears as osd[0].
    settings.encoder = {{}, {{QStringLiteral("gop"), QStringLiteral("30")}}};
    settings.osd = {{{QStringLiteral("text"), QStringLiteral("Dock 4")}}};
    ASSERT_TRUE(SaveTemplate(Path("mixed.tpl"), TemplateSamples::FullTemplate(), settings));

    const CliRun run =
        Cli({"apply-template", Path("mixed.tpl").toStdString(), Ip(10), OnvifDevice(20), OnvifDevice(21)});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Each device lists what it applied and what it left as not applicable, the two protocols
    // taking complementary sections.
    EXPECT_NE(run.out.find(OnvifDevice(20) + "\tSetup Succeeded\tapplied: imaging, encoder[1], osd[0]; Not "
                                             "applicable: camera, common, channel"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(Ip(10) + "\tSetup Succeeded\tapplied: camera, common, channel; Not applicable: "
                                    "imaging, encoder[1], osd[0]"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("3 devices: 3 done"), std::string::npos) << run.err;
    // Both cameras, digest and wsse, must hold the new brightness and gop.
    for (int host : {20, 21}) {
        const QJsonObject state = OnvifState(host);
        EXPECT_EQ(state.value(QStringLiteral("imaging")).toArray().at(0).toObject().value(QStringLiteral("brightness")),
                  65);
        EXPECT_EQ(state.value(QStringLiteral("encoders")).toArray().at(1).toObject().value(QStringLiteral("gop")), 30);
    }

    // A value the camera's range refuses: the camera fails with its reason,
    // the other sections still go.
    settings.imaging = {{QStringLiteral("brightness"), QStringLiteral("200")}};
    // The record is empty this time, so the template has nothing for our protocol.
    ASSERT_TRUE(SaveTemplate(Path("too-bright.tpl"), tTempletParam{}, settings));
    const CliRun refused = Cli({"apply-template", Path("too-bright.tpl").toStdString(), OnvifDevice(20), Ip(11)});
    // Exit status 1 because no device fully applied: the camera reports its range error while host
    // 11 reports not applicable.
    EXPECT_EQ(refused.status, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(OnvifDevice(20) + "\tPartly applied: imaging: brightness: 200 is outside 0 to 100"),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find(Ip(11) + "\tSetup Failed: Not applicable"), std::string::npos)
        << "nothing in the template is for our devices: " << refused.out;
}

TEST_F(CliEndToEnd, RebootOfBothProtocols)
{
    const CliRun run = Cli({"reboot", Ip(12), OnvifDevice(21), "--json"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(R"("result":"done")"), std::string::npos);
    // Both are gone for their down time, then answer again.
    const CliRun gone = Cli({"info", OnvifDevice(21)});
    // Asked right after the reboot, the camera is unreachable, so exit status 3.
    EXPECT_EQ(gone.status, 3) << gone.out;
    // 1.5 s is longer than both onvif_reboot_ms 400 and reboot_silence_ms 600 set in Fleet.
    usleep(1500 * 1000);
    EXPECT_EQ(Cli({"info", OnvifDevice(21), Ip(12)}).status, 0);
}
