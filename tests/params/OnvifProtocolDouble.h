// A stand-in for the ONVIF protocol behind the device door: sessions in the
// door's ONVIF range, settings with ranges and choices the test sets, every
// change checked against them as the real protocol does, a refusal in the
// device's own words on request, and a live picture whose grey level is the
// brightness.
#pragma once

#include "devices/DeviceAccess.h"
#include "devices/DeviceProtocol.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

class OnvifProtocolDouble : public DeviceProtocol {
public:
    static constexpr int kPictureWidth = 64;
    static constexpr int kPictureHeight = 48;

    // One record is kept per ApplySettings call, including calls that are refused or rejected.
    struct Applied {
        SettingsSection section;
        int channel;
        std::vector<SettingChange> changes;
    };

    // ---- What the test sets and reads (GUI thread; the page's workers are
    // done before it looks) ----
    std::map<SettingsSection, Settings> settings;
    // This is what ChannelCount reports, so it sets how many profile channels appear after login.
    int profiles = 2;
    QString refusedKey;   // a change of this key is refused
    QString refusalWords; // in these words
    std::vector<DeviceTarget> logons;
    std::vector<Applied> applied;
    // Each entry pairs the session with the channel passed to OpenVideo.
    std::vector<std::pair<int, int>> videosOpened; // session, channel
    int videosClosed = 0;

    static Setting Number(const char* key, double value, double minimum, double maximum)
    {
        // The number is stored as text; the bounds are what InRange checks against.
        return {key, QString::number(value), minimum, maximum, {}, false};
    }
    static Setting Choice(const char* key, const char* value, QStringList choices)
    {
        return {key, value, {}, {}, std::move(choices), false};
    }
    static Setting Text(const char* key, const char* value) { return {key, value, {}, {}, {}, false}; }

    // settings.at throws if the section was never set; a key that is not found gives an empty
    // string.
    QString ValueOf(SettingsSection section, const QString& key) const
    {
        for (const Setting& setting : settings.at(section))
            if (setting.key == key)
                return setting.value;
        return {};
    }

    // ---- The protocol ----
    int Start(const QString&, DeviceSinks) override { return 0; }
    void Listen(DeviceSinks) override {}
    void Stop() override {}
    bool Started() const override { return true; }
    int PrepareLogons() override { return 0; }
    int Logon(const DeviceTarget& target) override
    {
        logons.push_back(target);
        // The first logon gets kOnvifSessionBase + 1, which is the ID LogInCamera rebuilds.
        return DeviceAccess::kOnvifSessionBase + static_cast<int>(logons.size());
    }
    int Logoff(int) override { return 0; }
    // The state always reads as logging in, so a login only completes through the notice the test
    // delivers.
    int LogonStatus(int) override { return DeviceEvents::kLoggingIn; }
    SessionDetails Detect(int) override { return {}; }
    std::optional<QString> ReadMac(int) override { return std::nullopt; }
    int ApplyCommonSection(int, const tComParam&) override { return Unsupported(); }
    int ApplyCameraSection(int, int, const tProParam&) override { return Unsupported(); }
    int SetCameraImageParam(const QString&, int, int, int, int, int, int, int, int) override { return Unsupported(); }
    int ApplyRecordSection(int, int, const tRecordParam&) override { return Unsupported(); }
    int ApplyScheduleDay(int, int, int, const tRecordParam&) override { return Unsupported(); }
    int ApplyOsdSection(int, int, const tOSDParam&) override { return Unsupported(); }
    int ApplyStream(int, int, int, const tVideoParam&) override { return Unsupported(); }
    int ReadOsdSection(int, int, tOSDParam&) override { return Unsupported(); }
    int ReadStream(int, int, int, tVideoParam&) override { return Unsupported(); }
    int ReadRecordSection(int, int, tRecordParam&, bool) override { return Unsupported(); }
    int ReadScheduleDay(int, int, int, tRecordParam&) override { return Unsupported(); }
    std::vector<int> ReadResolutionCodes(int, int, int) override { return {}; }
    std::optional<QString> ReadChannelName(int, int channel) override
    {
        return QStringLiteral("Profile %1").arg(channel + 1);
    }
    int Reboot(int) override { return 0; }
    int StartUpgrade(int, const QString&, int, UpgradeDone) override { return Unsupported(); }
    int UpgradePercent(int) override { return Unsupported(); }

    int ChannelCount(int) override { return profiles; }
    DeviceResult ReadSettings(int, SettingsSection section, int, Settings& out) override
    {
        std::lock_guard lock(m_mutex);
        const auto found = settings.find(section);
        // A section the test did not set is reported as not supported.
        if (found == settings.end())
            return {DeviceOutcome::NotSupported, {}};
        out = found->second;
        return {};
    }
    DeviceResult ApplySettings(int, SettingsSection section, int channel,
                               const std::vector<SettingChange>& changes) override
    {
        std::lock_guard lock(m_mutex);
        // The call is recorded before any check, so refused attempts show up in applied too.
        applied.push_back({section, channel, changes});
        Settings& told = settings[section];
        // Every change is checked before any is written, so a refusal or a bad value leaves all
        // values as they were.
        for (const SettingChange& change : changes) {
            if (change.key == refusedKey)
                return {DeviceOutcome::Refused, refusalWords};
            if (!InRange(told, change))
                return {DeviceOutcome::BadValue, change.key};
        }
        for (const SettingChange& change : changes) {
            for (Setting& setting : told)
                if (setting.key == change.key)
                    setting.value = change.value;
        }
        // Only an imaging change presents a new picture, which is how the brightness reaches the
        // live picture.
        if (section == SettingsSection::Imaging)
            Present();
        return {};
    }
    int OpenVideo(int session, int channel, int, VideoSink sink) override
    {
        std::lock_guard lock(m_mutex);
        videosOpened.emplace_back(session, channel);
        m_sink = sink;
        Present();
        // The count of opened videos serves as the video handle.
        return static_cast<int>(videosOpened.size());
    }
    int ResizeVideo(int, int, int) override { return 0; }
    int CloseVideo(int) override
    {
        std::lock_guard lock(m_mutex);
        ++videosClosed;
        // With the sink cleared, later changes present nothing.
        m_sink = {};
        return 0;
    }

private:
    static int Unsupported()
    {
        // ENOSYS is set alongside kNotSupported for callers that read errno.
        errno = ENOSYS;
        return kNotSupported;
    }
    static bool InRange(const Settings& told, const SettingChange& change)
    {
        const auto setting =
            std::find_if(told.begin(), told.end(), [&](const Setting& s) { return s.key == change.key; });
        // Unknown or read-only keys are rejected, except time_from_pc, which has no stored
        // setting.
        if (setting == told.end() || setting->readOnly)
            return change.key == u"time_from_pc";
        // A choice must match one of the listed spellings exactly, so "auto" fails where "AUTO"
        // passes.
        if (!setting->choices.isEmpty())
            return setting->choices.contains(change.value);
        // Bounds are checked only when both are present; text that is not a number converts to 0
        // before the range check.
        if (setting->minimum && setting->maximum) {
            const double value = change.value.toDouble();
            return value >= *setting->minimum && value <= *setting->maximum;
        }
        // Plain text settings accept any value.
        return true;
    }
    // A grey picture whose level follows the brightness (0 to 100).
    void Present()
    {
        // With no open video, nothing is drawn.
        if (!m_sink.present)
            return;
        double brightness = 50;
        for (const Setting& setting : settings[SettingsSection::Imaging])
            if (setting.key == u"brightness")
                brightness = setting.value.toDouble();
        // Brightness 50 gives 127, 90 gives 229, and a negative value such as -10 is clamped to 0.
        const auto level = static_cast<unsigned char>(std::clamp(brightness * 2.55, 0.0, 255.0));
        // All four bytes of every pixel hold the level, and the row stride is width times 4.
        std::vector<unsigned char> pixels(kPictureWidth * kPictureHeight * 4, level);
        m_sink.present(m_sink.context, pixels.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4);
    }

    // The mutex guards settings, the record lists and the sink against the page's workers; Present
    // takes no lock of its own and is only called with it held, so the sink runs under the lock.
    std::mutex m_mutex;
    VideoSink m_sink;
};
