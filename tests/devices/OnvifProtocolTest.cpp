// ONVIF cameras behind the device door: the simulator's cameras on loopback,
// reached through DeviceAccess and the ONVIF protocol over the real client
// library: logins of every scheme, identity, settings with the cameras' own
// ranges, live pictures, reboot, upgrade and sessions in parallel.
#include "DevsimRunner.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/DeviceAccess.h"
#include "devices/OnvifProtocol.h"
#include "devices/SettingsCheck.h"
#include "support/CameraFirmware.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Every simulated camera serves ONVIF on this port; each one has its own loopback address, so they
// can all share it.
constexpr int kHttpPort = 8080;
// The characters &, < and > must be escaped in XML, which ONVIF messages are written in. The
// string has no quote or backslash, so Camera can place it into JSON unescaped.
constexpr const char* kPassword = "Secr3t&<pw>";
// Indexed by auth 0 to 3. AuthCamera(auth) is the camera that uses kAuths[auth], and auth 0
// ("none") lets any credentials in.
const char* const kAuths[] = {"none", "wsse", "digest", "both"};
constexpr const char* kFirmwareBefore = "1.0.0";

// Addresses of this test process's own (ctest runs the cases as parallel
// processes, each with its own simulator): 127.B.C.host from the pid, B in
// 250..254, which no other suite uses.
QString Ip(int host)
{
    // Example: pid 12345 gives 12345 % 5 = 0, so B is 250, and 12345 / 5 % 256 = 165, so C is 165,
    // giving 127.250.165.host. Any 127.x.y.z address is loopback on Linux.
    const int pid = static_cast<int>(getpid());
    return QStringLiteral("127.%1.%2.%3").arg(250 + pid % 5).arg(pid / 5 % 256).arg(host);
}

QString AuthCamera(int auth)
{
    // Hosts 1 to 4 belong to the four auth cameras; the named addresses below use 10 to 13, and 90
    // and 91 have no simulated camera.
    return Ip(1 + auth);
}
const QString kSecond = Ip(10);
const QString kReboots = Ip(11);
const QString kFirmware = Ip(12);
const QString kFirmwareFault = Ip(13);
// kNobody has nothing listening on it. kSilent gets a socket from
// ACameraThatDoesNotAnswerIsOfflineOrTimedOut that accepts connections but never replies.
const QString kNobody = Ip(90);
const QString kSilent = Ip(91);

QString Mac(int index)
{
    // The index becomes two upper-case hex digits, so Mac(10) is "02:61:00:00:00:0A" and Mac(11)
    // ends in "0B". StateFile and the identity checks rely on this exact form.
    return QStringLiteral("02:61:00:00:00:%1").arg(index, 2, 16, QLatin1Char('0')).toUpper();
}

std::string Camera(const QString& ip, int index, const std::string& extra)
{
    // The literal ends with a comma and Camera closes the object after extra, so extra must hold
    // at least one field for the JSON to be valid; every call in Fleet passes one. %1 and %2 are
    // the MAC and IP, then the port, password, name index and firmware fill %3 to %6.
    return (QStringLiteral(R"({"mac":"%1","ip":"%2","mask":"255.0.0.0","gateway":"127.0.0.1","onvif_only":true,)"
                           R"("http_port":%3,"password":"1234","onvif_password":"%4","onvif_name":"Cam-%5",)"
                           R"("onvif_firmware":"%6",)")
                .arg(Mac(index), ip)
                .arg(kHttpPort)
                .arg(QString::fromLatin1(kPassword))
                .arg(index)
                .arg(QString::fromLatin1(kFirmwareBefore)))
               .toStdString() +
           extra + "}";
}

std::string Fleet()
{
    std::string devices;
    for (int auth = 0; auth < 4; ++auth)
        devices += Camera(AuthCamera(auth), auth, std::string(R"("onvif_auth":")") + kAuths[auth] + "\"") + ",";
    devices += Camera(kSecond, 10, R"("onvif_auth":"wsse","onvif_channels":2)") + ",";
    devices += Camera(kReboots, 11, R"("onvif_auth":"digest","onvif_reboot_ms":1500)") + ",";
    devices += Camera(kFirmware, 12, R"("onvif_auth":"digest","product_code":256,"onvif_reboot_ms":300)") + ",";
    // The last entry has no trailing comma, which keeps the devices array valid JSON.
    devices += Camera(kFirmwareFault, 13, R"("onvif_auth":"both","onvif_firmware_fault":true)");
    return R"({"devices":[)" + devices + "]}";
}

// The logon notices the protocol reports, by session.
class Notices {
public:
    // A single shared instance, because the notice callback installed in SetUpTestSuite is a
    // lambda with no captures and can reach nothing else.
    static Notices& Instance()
    {
        static Notices notices;
        return notices;
    }
    void Add(const DeviceEvents::Notice& notice)
    {
        // Only logon-state notices are kept; all other codes are dropped before the lock is taken.
        if (notice.code != DeviceEvents::kNoticeLogonState)
            return;
        std::lock_guard lock(m_mutex);
        // Only the latest notice per session is kept, so a later notice replaces an earlier one
        // that has not yet been waited for.
        m_last[notice.sessionId] = notice;
        m_changed.notify_all();
    }
    std::optional<DeviceEvents::Notice> WaitFor(int session, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Returns at once when a notice for the session is already stored; otherwise it waits
        // until Add stores one or the timeout ends.
        if (!m_changed.wait_for(lock, timeout, [&] { return m_last.count(session) > 0; }))
            return std::nullopt;
        return m_last[session];
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<int, DeviceEvents::Notice> m_last;
};

// A video sink that keeps the mean luma of the pictures it is given.
class LumaSink {
public:
    // The sink passes this object as the context pointer, so the LumaSink must outlive the video
    // it is given to; the tests close the video before the sink leaves scope.
    VideoSink Sink() { return {this, &LumaSink::Present}; }
    // Mean luma of the next `count` pictures; -1 when they do not come.
    double Next(int count, std::chrono::seconds timeout)
    {
        std::unique_lock lock(m_mutex);
        // Only pictures that arrive after the call are counted, because the count and the sum are
        // taken as a baseline here.
        const int start = m_pictures;
        const double startSum = m_sum;
        if (!m_arrived.wait_for(lock, timeout, [&] { return m_pictures >= start + count; }))
            return -1;
        // Divides by the pictures actually seen, which can be more than count if several arrived
        // before the wait woke up.
        return (m_sum - startSum) / (m_pictures - start);
    }

private:
    static void Present(void* context, const unsigned char* pixels, int width, int height, int stride)
    {
        double total = 0;
        for (int y = 0; y < height; ++y) {
            const unsigned char* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < width; ++x)
                total += 0.114 * row[4 * x] + 0.587 * row[4 * x + 1] + 0.299 * row[4 * x + 2];
        }
        auto* sink = static_cast<LumaSink*>(context);
        std::lock_guard lock(sink->m_mutex);
        // Each picture adds its own mean, so Next averages pictures and not pixels, whatever size
        // each picture has.
        sink->m_sum += total / (static_cast<double>(width) * height);
        ++sink->m_pictures;
        sink->m_arrived.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_arrived;
    int m_pictures = 0;
    double m_sum = 0;
};

// The end report of upgrades, by session.
struct UpgradeResults {
    // Matches the upgrade-end callback that StartUpgrade is given; the tests treat 0 as success
    // and -1 as a failure.
    static void Done(int session, int result)
    {
        std::lock_guard lock(mutex);
        results[session] = result;
        ended.notify_all();
    }
    // Must be called before a session starts another upgrade, or WaitFor would return the previous
    // result at once.
    static void Forget(int session)
    {
        std::lock_guard lock(mutex);
        results.erase(session);
    }
    static std::optional<int> WaitFor(int session, std::chrono::seconds timeout)
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, timeout, [&] { return results.count(session) > 0; }))
            return std::nullopt;
        return results[session];
    }
    static inline std::mutex mutex;
    static inline std::condition_variable ended;
    static inline std::map<int, int> results;
};

class OnvifProtocolTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Both objects live for the whole suite and are deleted in TearDownTestSuite. The
        // simulator is started on the temporary folder and keeps each camera's state file there.
        s_folder = new QTemporaryDir;
        s_sim = new DevsimRunner;
        // A failed start is only recorded here; SetUp then fails each test with the simulator's
        // error message.
        s_started = s_sim->Start(s_folder->path().toStdString(), Fleet());
        auto protocol = std::make_unique<OnvifProtocol>();
        // A raw pointer is kept before ownership moves to DeviceAccess; it stays valid until
        // TearDownTestSuite replaces the protocol with nullptr.
        s_protocol = protocol.get();
        s_protocol->SetTimeouts(1000, 3000);
        s_protocol->SetRestartGrace(20000);
        // Every notice goes to the Notices instance, which keeps only the logon-state ones that
        // LogOn waits for.
        s_protocol->Start({}, {[](const DeviceEvents::Notice& notice) { Notices::Instance().Add(notice); }, {}});
        DeviceAccess::Instance().SetOnvifProtocol(std::move(protocol));
        ApplyLanguageChoice(kLanguageEnglish);
        // The log folder must exist before the log is reset onto it; ThePasswordIsNeverLogged
        // reads every file written there.
        QDir().mkpath(s_folder->path() + QStringLiteral("/log"));
        OperationLog::Instance().ResetForTest(s_folder->path() + QStringLiteral("/log"));
        OperationLog::Instance().ModifyLogFlags(0, OperationLog::kToFile);
    }
    static void TearDownTestSuite()
    {
        // The protocol is removed before the simulator is deleted, while the cameras it talks to
        // still exist.
        DeviceAccess::Instance().SetOnvifProtocol(nullptr);
        delete s_sim;
        delete s_folder;
    }
    void SetUp() override { ASSERT_TRUE(s_started) << s_sim->Error(); }
    void TearDown() override
    {
        // Logs off every session the test opened, including failed logons, since LogOn records any
        // non-negative session.
        for (int session : m_sessions)
            Access().LogoffDevice(session);
    }

    static DeviceAccess& Access() { return DeviceAccess::Instance(); }

    // Logs on and waits for the logon notice; the notice, or nothing.
    std::optional<DeviceEvents::Notice> LogOn(const QString& ip, const QString& user, const QString& password,
                                              int port = kHttpPort)
    {
        const int session =
            Access().Logon(DeviceTarget{ip, port, user, SecretText(password), ProtocolKind::Onvif, QStringLiteral("")});
        // A negative session means Logon refused at once: there is nothing to log off and no
        // notice to wait for.
        if (session < 0)
            return std::nullopt;
        m_sessions.push_back(session);
        return Notices::Instance().WaitFor(session, 15s);
    }
    // A logged-in session, or -1.
    int Session(const QString& ip)
    {
        const auto notice = LogOn(ip, QStringLiteral("admin"), QString::fromLatin1(kPassword));
        // Returns -1 when no notice came or the notice is anything other than logged in, such as
        // failed or timed out.
        return notice && notice->detail == DeviceEvents::kLoggedIn ? notice->sessionId : -1;
    }
    static QString Value(const Settings& settings, const char* key)
    {
        const Setting* setting = SettingsCheck::Find(settings, QLatin1String(key));
        // A missing key gives "<missing>", so a comparison with any expected value fails and shows
        // why.
        return setting ? setting->value : QStringLiteral("<missing>");
    }
    static QByteArray StateFile(int index)
    {
        // The simulator names each state file after the MAC without colons, for example 0261000000
        // 03.json for index 3 with the space removed. The result is empty when the file cannot be
        // opened.
        QFile file(s_folder->path() + QStringLiteral("/state/") + Mac(index).remove(u':') + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString Image(const char* version, const char* name)
    {
        // Writes the firmware image for the given version to a file in the temporary folder and
        // returns its path for StartUpgrade.
        const std::string bytes = CameraFirmwareImage(version);
        const QString path = s_folder->path() + u'/' + QLatin1String(name);
        std::ofstream(path.toStdString(), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    std::vector<int> m_sessions;
    static inline QTemporaryDir* s_folder = nullptr;
    static inline DevsimRunner* s_sim = nullptr;
    static inline OnvifProtocol* s_protocol = nullptr;
    static inline bool s_started = false;
};

TEST_F(OnvifProtocolTest, EveryLoginSchemeLogsInThroughTheDoorAndWrongCredentialsSayWhy)
{
    struct Case {
        const char* name;
        const char* user;
        const char* password;
    };
    const Case kCases[] = {{"right", "admin", kPassword},
                           {"wrong password", "admin", "Secr3t&<pw"},
                           {"wrong user", "intruder", kPassword}};
    for (int auth = 0; auth < 4; ++auth) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(kAuths[auth]) + ", " + c.name);
            const auto notice = LogOn(AuthCamera(auth), QLatin1String(c.user), QLatin1String(c.password));
            ASSERT_TRUE(notice) << "no logon notice";
            EXPECT_GE(notice->sessionId, DeviceAccess::kOnvifSessionBase);
            const bool right = c.password == std::string(kPassword) && c.user == std::string("admin");
            // With auth "none" every user and password logs in; every other scheme must refuse
            // both wrong cases with reason 5, the wrong-credentials reason.
            if (right || auth == 0) {
                EXPECT_EQ(notice->detail, DeviceEvents::kLoggedIn);
                EXPECT_EQ(Access().LogonStatus(notice->sessionId), DeviceEvents::kLoggedIn);
            } else {
                EXPECT_EQ(notice->detail, DeviceEvents::kLoginFailed);
                EXPECT_EQ(notice->param, 5) << "a wrong user name or password says so";
            }
        }
    }
}

TEST_F(OnvifProtocolTest, ACameraThatDoesNotAnswerIsOfflineOrTimedOut)
{
    // A port that takes connections and never answers.
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kHttpPort);
    inet_pton(AF_INET, kSilent.toLatin1().constData(), &address.sin_addr);
    // The socket listens without ever calling accept, so connections complete in the kernel's
    // backlog but nothing is ever answered. The login should therefore time out instead of being
    // reported offline.
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(silent, 4), 0);

    const struct {
        QString ip;
        int state;
    } kCases[] = {{kNobody, DeviceEvents::kOffline}, {kSilent, DeviceEvents::kLoginTimeout}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ip.toStdString());
        const auto notice = LogOn(c.ip, QStringLiteral("admin"), QString::fromLatin1(kPassword));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->detail, c.state);
        Settings settings;
        // In both cases the session exists but cannot be used: every read reports the camera as
        // unreachable.
        EXPECT_EQ(Access().ReadSettings(notice->sessionId, SettingsSection::Time, 0, settings).outcome,
                  DeviceOutcome::Unreachable);
    }
    close(silent);
}

TEST_F(OnvifProtocolTest, IdentityFeaturesAndChannelsAreTheCamerasOwn)
{
    const int session = Session(kSecond);
    ASSERT_GE(session, 0);
    const DeviceIdentity identity = Access().ReadIdentity(session);
    EXPECT_FALSE(identity.manufacturer.isEmpty());
    EXPECT_EQ(identity.model, QStringLiteral("Cam-10"));
    EXPECT_EQ(identity.firmware, QLatin1String(kFirmwareBefore));
    EXPECT_EQ(identity.serial, Mac(10).remove(u':'));
    EXPECT_EQ(identity.mac.toUpper(), Mac(10));
    EXPECT_EQ(identity.address, kSecond);
    EXPECT_EQ(identity.protocol, QStringLiteral("onvif"));
    EXPECT_TRUE(Access().AnswersAs(session, Mac(10)));
    EXPECT_FALSE(Access().AnswersAs(session, Mac(11)));

    // Cam-10 is configured with onvif_channels 2, and each source is counted twice, so channels 0
    // to 3 exist and channel 4 does not.
    EXPECT_EQ(Access().ChannelCount(session), 4) << "two video sources, a main and a sub profile each";
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_FALSE(Access().ReadChannelName(session, channel).value_or(QString()).isEmpty());
    EXPECT_FALSE(Access().ReadChannelName(session, 4).has_value());

    // Only after DetectCapabilities is called do the features below describe this camera.
    ASSERT_EQ(Access().DetectCapabilities(session), 1);
    const SessionFeatures features = Access().Features(session);
    EXPECT_TRUE(features.video);
    EXPECT_TRUE(features.cameraImage);
    EXPECT_TRUE(features.reboot);
    EXPECT_TRUE(features.upgrade);
    EXPECT_FALSE(features.recordSwitches);
    EXPECT_FALSE(features.diskFormat);
    EXPECT_FALSE(features.subStream);
    EXPECT_FALSE(features.recorder);
    tOSDParam osd;
    // The OSD text can still be changed through ApplySettings with the Osd section (see
    // EncoderOsdTimeAndNetworkChangesAreReadBack); only this older read path is not supported.
    EXPECT_EQ(Access().ReadOsdSection(session, 0, osd), DeviceProtocol::kNotSupported);
}

TEST_F(OnvifProtocolTest, ImagingRangesComeFromTheCameraAndBrightnessMovesThePicture)
{
    const int session = Session(AuthCamera(2));
    ASSERT_GE(session, 0);
    Settings imaging;
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Imaging, 0, imaging).Ok());
    for (const char* key : {"brightness", "contrast", "saturation", "sharpness"}) {
        const Setting* setting = SettingsCheck::Find(imaging, QLatin1String(key));
        ASSERT_TRUE(setting) << key;
        // These bounds come from the camera's imaging options;
        // ValuesOutsideTheCamerasRangeWriteNothing relies on them to reject 150.
        EXPECT_EQ(setting->minimum, 0.0) << key;
        EXPECT_EQ(setting->maximum, 100.0) << key;
    }
    EXPECT_FALSE(SettingsCheck::Find(imaging, QStringLiteral("ir_cut"))) << "a control the camera lacks is not listed";

    double luma[2] = {};
    const int levels[2] = {10, 90};
    for (int i = 0; i < 2; ++i) {
        const DeviceResult set = Access().ApplySettings(session, SettingsSection::Imaging, 0,
                                                        {{QStringLiteral("brightness"), QString::number(levels[i])}});
        ASSERT_TRUE(set.Ok()) << set.reason.toStdString();
        LumaSink sink;
        // The video is opened after each brightness change, so every picture counted was taken at
        // the new level.
        const int video = Access().OpenVideo(session, 0, 0, sink.Sink());
        ASSERT_GE(video, 0);
        EXPECT_EQ(Access().ResizeVideo(session, video, 320, 180), 0);
        // Five decoded pictures, waiting up to 20 seconds. A timeout gives -1, which fails the
        // ASSERT_GT below after the video has been closed.
        luma[i] = sink.Next(5, 20s);
        EXPECT_EQ(Access().CloseVideo(session, video), 0);
        ASSERT_GT(luma[i], 0) << "no decoded picture at brightness " << levels[i];
    }
    std::printf("mean luma: brightness 10 -> %.1f, brightness 90 -> %.1f\n", luma[0], luma[1]);
    // Moving brightness from 10 to 90 must lift mean luma by more than 40 out of 255, which shows
    // the setting really changes the picture.
    EXPECT_GT(luma[1], luma[0] + 40);
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Imaging, 0, imaging).Ok());
    EXPECT_EQ(Value(imaging, "brightness"), QStringLiteral("90"));
}

TEST_F(OnvifProtocolTest, ValuesOutsideTheCamerasRangeWriteNothing)
{
    const int session = Session(AuthCamera(3));
    ASSERT_GE(session, 0);
    // Sets a known contrast first, so the state file and the final read-back have a value that
    // every rejected batch must leave alone.
    ASSERT_TRUE(
        Access().ApplySettings(session, SettingsSection::Imaging, 0, {{QStringLiteral("contrast"), "30"}}).Ok());
    const QByteArray before = StateFile(3);
    ASSERT_FALSE(before.isEmpty());
    struct Case {
        SettingsSection section;
        std::vector<SettingChange> changes;
        const char* key;
    };
    // Each batch puts a valid change first and an invalid one second. The whole batch must be
    // rejected before anything is sent, with a reason that starts with the bad key.
    const Case kCases[] = {
        {SettingsSection::Imaging, {{"contrast", "40"}, {"brightness", "150"}}, "brightness"},
        {SettingsSection::Imaging, {{"contrast", "40"}, {"brightness", "bright"}}, "brightness"},
        {SettingsSection::Imaging, {{"contrast", "40"}, {"hue", "3"}}, "hue"},
        {SettingsSection::Encoder, {{"bit_rate", "900"}, {"codec", "MPEG2"}}, "codec"},
        {SettingsSection::Encoder, {{"bit_rate", "900"}, {"resolution", "wide"}}, "resolution"},
        {SettingsSection::Time, {{"ntp", "10.0.0.1"}, {"datetime", "yesterday"}}, "datetime"},
        {SettingsSection::Time, {{"ntp", "10.0.0.1"}, {"ntp_from_dhcp", "maybe"}}, "ntp_from_dhcp"},
        {SettingsSection::Time, {{"timezone", "CET-1"}, {"ntp", "a b;c"}}, "ntp"},
        {SettingsSection::Network, {{"http_port", "8081"}, {"mac", "02:00:00:00:00:01"}}, "mac"},
        {SettingsSection::Network, {{"http_port", "8081"}, {"address", "10.0.0.300"}}, "address"},
        {SettingsSection::Network, {{"http_port", "70000"}}, "http_port"},
        {SettingsSection::Osd, {{"text", "line\nbreak"}}, "text"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.key);
        const DeviceResult result = Access().ApplySettings(session, c.section, 0, c.changes);
        EXPECT_EQ(result.outcome, DeviceOutcome::BadValue);
        EXPECT_TRUE(result.reason.startsWith(QLatin1String(c.key))) << result.reason.toStdString();
    }
    // The state file is unchanged byte for byte, so not even the valid contrast of 40 in each
    // batch was written.
    EXPECT_EQ(StateFile(3), before) << "nothing was written";
    Settings imaging;
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Imaging, 0, imaging).Ok());
    EXPECT_EQ(Value(imaging, "contrast"), QStringLiteral("30"));
}

TEST_F(OnvifProtocolTest, EncoderOsdTimeAndNetworkChangesAreReadBack)
{
    const int session = Session(AuthCamera(1));
    ASSERT_GE(session, 0);
    const struct {
        SettingsSection section;
        int channel;
        std::vector<SettingChange> changes;
    } kCases[] = {
        {SettingsSection::Encoder, 1, {{"resolution", "640x360"}, {"frame_rate", "15"}, {"bit_rate", "700"}}},
        {SettingsSection::Osd, 0, {{"text", "Gate 3 <north>"}}},
        {SettingsSection::Time, 0, {{"ntp", "10.1.2.3,ntp.example.org"}, {"timezone", "CET-1CEST,M3.5.0,M10.5.0/3"}}},
        {SettingsSection::Network, 0, {{"http_port", "8081"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(static_cast<int>(c.section));
        const DeviceResult result = Access().ApplySettings(session, c.section, c.channel, c.changes);
        ASSERT_TRUE(result.Ok()) << result.reason.toStdString();
        Settings read;
        ASSERT_TRUE(Access().ReadSettings(session, c.section, c.channel, read).Ok());
        for (const SettingChange& change : c.changes)
            EXPECT_EQ(Value(read, change.key.toLatin1().constData()), change.value) << change.key.toStdString();
    }
    Settings time;
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Time, 0, time).Ok());
    // Setting NTP servers by hand leaves ntp_from_dhcp reading false.
    EXPECT_EQ(Value(time, "ntp_from_dhcp"), QStringLiteral("false"));
    EXPECT_FALSE(SettingsCheck::Find(time, QStringLiteral("time_from_pc"))) << "write-only keys are never read";

    // The clock set by hand, then from this PC.
    ASSERT_TRUE(Access().ApplySettings(session, SettingsSection::Time, 0, {{"datetime", "2031-05-06T07:08:09Z"}}).Ok());
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Time, 0, time).Ok());
    // Only the date, hour and minute are compared, because seconds may pass between the write and
    // the read.
    EXPECT_TRUE(Value(time, "datetime").startsWith(QLatin1String("2031-05-06T07:08")))
        << Value(time, "datetime").toStdString();
    ASSERT_TRUE(Access().ApplySettings(session, SettingsSection::Time, 0, {{"time_from_pc", "true"}}).Ok());
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Time, 0, time).Ok());
    const QDateTime deviceTime = QDateTime::fromString(Value(time, "datetime"), Qt::ISODate);
    // time_from_pc must have set the camera clock to this PC's current UTC time, to within 30
    // seconds.
    EXPECT_LT(std::abs(deviceTime.secsTo(QDateTime::currentDateTimeUtc())), 30);
}

TEST_F(OnvifProtocolTest, ARefusalCarriesTheCamerasOwnWords)
{
    const int session = Session(AuthCamera(0));
    ASSERT_GE(session, 0);
    Settings before;
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Encoder, 0, before).Ok());
    // The camera tells no encoder ranges: its own answer decides.
    const DeviceResult result = Access().ApplySettings(session, SettingsSection::Encoder, 0, {{"resolution", "3x2"}});
    EXPECT_EQ(result.outcome, DeviceOutcome::Refused);
    EXPECT_TRUE(result.reason.contains(QLatin1String("out of range"))) << result.reason.toStdString();
    Settings after;
    ASSERT_TRUE(Access().ReadSettings(session, SettingsSection::Encoder, 0, after).Ok());
    EXPECT_EQ(Value(after, "resolution"), Value(before, "resolution"));
}

TEST_F(OnvifProtocolTest, ARebootedCameraIsGoneAndAnswersAgain)
{
    const int session = Session(kReboots);
    ASSERT_GE(session, 0);
    // The reboot takes onvif_reboot_ms (1500) in the simulator. The loop polls every 50 ms for up
    // to 20 seconds.
    ASSERT_EQ(Access().Reboot(session), 0);
    bool wentAway = false;
    bool back = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!back && std::chrono::steady_clock::now() < deadline) {
        Settings time;
        const DeviceResult read = Access().ReadSettings(session, SettingsSection::Time, 0, time);
        wentAway |= read.outcome == DeviceOutcome::Unreachable;
        // Success only counts after at least one unreachable read, so a read that succeeds before
        // the camera goes down does not end the loop.
        back = wentAway && read.Ok();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(wentAway);
    EXPECT_TRUE(back) << "the same session works once the camera is back";
}

TEST_F(OnvifProtocolTest, SessionsRunInParallelAndEachKeepsItsOwnValues)
{
    const int sessions[2] = {Session(kSecond), Session(AuthCamera(2))};
    ASSERT_GE(sessions[0], 0);
    ASSERT_GE(sessions[1], 0);
    std::atomic<int> failures{0};
    std::vector<std::thread> workers;
    // Two workers per session: the same device object is never used by two
    // threads at once, different devices run side by side.
    for (int worker = 0; worker < 4; ++worker) {
        // Workers 0 and 2 share sessions[0] and workers 1 and 3 share sessions[1]. The two workers
        // on a session write different keys, so each expects to read back its own value unchanged.
        workers.emplace_back([&, worker] {
            const int session = sessions[worker % 2];
            const QString key = worker < 2 ? QStringLiteral("brightness") : QStringLiteral("sharpness");
            for (int round = 0; round < 8; ++round) {
                // Values are 10 * worker + round, from 0 up to 37, all inside the camera's 0 to
                // 100 range, and distinct between workers.
                const QString value = QString::number(10 * worker + round);
                Settings read;
                if (!Access().ApplySettings(session, SettingsSection::Imaging, 0, {{key, value}}).Ok() ||
                    !Access().ReadSettings(session, SettingsSection::Imaging, 0, read).Ok() ||
                    Value(read, key.toLatin1().constData()) != value)
                    ++failures;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(OnvifProtocolTest, AnUpgradeReportsPercentAndTheNewVersionAndARefusalItsReason)
{
    const int session = Session(kFirmware);
    ASSERT_GE(session, 0);
    ASSERT_EQ(Access().StartUpgrade(session, Image("9.8.7", "good.bin"), 1, &UpgradeResults::Done), 0);
    // The first upgrade is still running, so a second start on the same session must fail at once,
    // with a negative return value.
    EXPECT_LT(Access().StartUpgrade(session, Image("9.8.8", "second.bin"), 1, &UpgradeResults::Done), 0)
        << "one upgrade at a time";
    ASSERT_EQ(UpgradeResults::WaitFor(session, 60s), 0);
    // Only after the end callback reports 0 are the percentage and the report checked.
    EXPECT_EQ(Access().UpgradePercent(session), 100);
    const UpgradeReport report = Access().LastUpgrade(session);
    EXPECT_EQ(report.oldVersion, QLatin1String(kFirmwareBefore));
    EXPECT_EQ(report.newVersion, QStringLiteral("9.8.7"));
    EXPECT_EQ(Access().ReadIdentity(session).firmware, QStringLiteral("9.8.7"));

    // The same version again: the camera takes it and keeps its version,
    // which is no success; a file that cannot be read reaches no camera.
    const struct {
        QString path;
        DeviceOutcome outcome;
        const char* words;
    } kFailures[] = {{Image("9.8.7", "again.bin"), DeviceOutcome::Refused, "9.8.7"},
                     {s_folder->path() + QStringLiteral("/missing.bin"), DeviceOutcome::BadValue, "missing.bin"}};
    for (const auto& failure : kFailures) {
        // Removes the previous result so WaitFor waits for this upgrade's own report.
        UpgradeResults::Forget(session);
        ASSERT_EQ(Access().StartUpgrade(session, failure.path, 1, &UpgradeResults::Done), 0);
        // Both failures still start (StartUpgrade returns 0) and end through the callback with -1;
        // the reason is then found in LastUpgrade.
        ASSERT_EQ(UpgradeResults::WaitFor(session, 60s), -1);
        const UpgradeReport again = Access().LastUpgrade(session);
        EXPECT_EQ(again.result.outcome, failure.outcome);
        EXPECT_TRUE(again.result.reason.contains(QLatin1String(failure.words))) << again.result.reason.toStdString();
    }

    const int faulty = Session(kFirmwareFault);
    ASSERT_GE(faulty, 0);
    ASSERT_EQ(Access().StartUpgrade(faulty, Image("9.9.9", "fault.bin"), 1, &UpgradeResults::Done), 0);
    ASSERT_EQ(UpgradeResults::WaitFor(faulty, 60s), -1);
    const UpgradeReport refused = Access().LastUpgrade(faulty);
    EXPECT_EQ(refused.result.outcome, DeviceOutcome::Refused);
    EXPECT_FALSE(refused.result.reason.isEmpty());
    // The refused upgrade leaves the camera on its first firmware.
    EXPECT_EQ(Access().ReadIdentity(faulty).firmware, QLatin1String(kFirmwareBefore));
}

TEST_F(OnvifProtocolTest, ThePasswordIsNeverLogged)
{
    // The wrong password is a prefix of the real one, so a search for "Secr3t" would find either
    // one in the log.
    LogOn(AuthCamera(2), QStringLiteral("admin"), QStringLiteral("Secr3t&<pw")); // a failure is logged
    const int session = Session(AuthCamera(2));
    ASSERT_GE(session, 0);
    // Brightness 500 is outside the camera's 0 to 100 range, so this logs a rejected change; the
    // result is ignored on purpose.
    Access().ApplySettings(session, SettingsSection::Imaging, 0, {{"brightness", "500"}});
    OperationLog::Instance().ResetForTest(s_folder->path() + QStringLiteral("/log"));
    QDir logs(s_folder->path() + QStringLiteral("/log"));
    QByteArray written;
    // Every file in the log folder is read, so the check does not depend on how the log names or
    // splits its files.
    for (const QFileInfo& file : logs.entryInfoList(QDir::Files)) {
        QFile log(file.filePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        written += log.readAll();
    }
    EXPECT_TRUE(written.contains("wrong user name or password")) << "the failures were logged";
    EXPECT_TRUE(written.contains("brightness")) << "the failures were logged";
    EXPECT_FALSE(written.contains("Secr3t"));
}

} // namespace
