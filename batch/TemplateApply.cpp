/*
 * Applies one template to one logged-in session and reports an outcome for each section. A session
 * id at or above DeviceAccess::kOnvifSessionBase gets the key-value settings, each section written
 * and read back. Any other session gets the fixed-layout record's camera, common and channel
 * sections. In both cases, the sections of the other form are listed as not applicable. Succeeded
 * and SectionsWith then summarise the result list.
 */
#include "batch/TemplateApply.h"

#include "batch/BatchSetRun.h"
#include "batch/SettingRules.h"
#include "devices/DeviceAccess.h"
#include "net/TextCopy.h"

#include <cstring>

namespace {

// Marks a stream value the template does not set; the stream comparison skips it.
constexpr int kNotGiven = -1;

QString Indexed(const char* name, std::size_t index)
{
    // Indexed("encoder", 2) gives encoder[2].
    return QStringLiteral("%1[%2]").arg(QLatin1String(name)).arg(index);
}

bool IsOnvif(int sessionId)
{
    return sessionId >= DeviceAccess::kOnvifSessionBase;
}

// What the device reports differs from what was written: the first such
// setting, or empty.
QString FirstDifference(const std::vector<SettingChange>& written, SettingsSection section, const Settings& read)
{
    for (const SettingChange& change : written) {
        const std::optional<SettingRule> rule = RuleOf(section, change.key);
        // Write-only keys (setting the clock from this PC) cannot be compared.
        if (!rule || change.key == QLatin1String("time_from_pc"))
            continue;
        for (const Setting& setting : read) {
            // The first mismatch ends the search: frame_rate written as 25 and read as 30 gives
            // "frame_rate reads back 30, not 25".
            if (setting.key == change.key && !SameValue(*rule, setting.value, change.value))
                return QStringLiteral("%1 reads back %2, not %3").arg(change.key, setting.value, change.value);
        }
    }
    return {};
}

SectionResult ApplySection(int sessionId, SettingsSection section, int channel, const QString& name,
                           const std::vector<SettingChange>& changes)
{
    DeviceAccess& access = DeviceAccess::Instance();
    const DeviceResult written = access.ApplySettings(sessionId, section, channel, changes);
    // NotSupported means the device lacks the section, so it is reported as not applicable rather
    // than failed.
    if (written.outcome == DeviceOutcome::NotSupported)
        return {name, SectionOutcome::NotApplicable, written.reason};
    if (!written.Ok())
        return {name, SectionOutcome::Failed, written.reason};
    Settings read;
    // When the write succeeded but the read-back fails, the section still counts as applied; only
    // a read-back that differs turns it into a failure carrying the difference.
    if (!access.ReadSettings(sessionId, section, channel, read).Ok())
        return {name, SectionOutcome::Applied, {}};
    const QString difference = FirstDifference(changes, section, read);
    return {name, difference.isEmpty() ? SectionOutcome::Applied : SectionOutcome::Failed, difference};
}

// The stream values a device reports as written; bit rates travel in
// kilobytes a second, so they come back in steps of 8 kbit/s.
QString StreamDifference(const tStreamParam& written, const tStreamParam& read, int stream)
{
    const struct {
        const char* name;
        int wanted;
        int got;
    } values[] = {
        {"frame rate", written.m_iFrameRate, read.m_iFrameRate},
        {"I-frame rate", written.m_iIiFrameRate, read.m_iIiFrameRate},
        {"bit rate", written.m_iBitRate < 0 ? kNotGiven : written.m_iBitRate / 8 * 8, read.m_iBitRate},
    };
    for (const auto& value : values)
        if (value.wanted != kNotGiven && value.wanted != value.got)
            return QStringLiteral("stream %1 %2 reads back %3, not %4")
                .arg(stream)
                .arg(QLatin1String(value.name))
                .arg(value.got)
                .arg(value.wanted);
    return {};
}

QString ChannelDifference(const tChannelParam& written, const tChannelParam& read)
{
    const tVideoParam& video = written.tVideoParam;
    // A stream is compared only when the video part and that stream are both marked to save; the
    // first differing stream returns at once.
    for (int stream = 0; video.m_blSave && stream < kStreamCount; ++stream) {
        if (!video.tStreamParam[stream].m_blSave)
            continue;
        if (QString difference =
                StreamDifference(video.tStreamParam[stream], read.tVideoParam.tStreamParam[stream], stream);
            !difference.isEmpty())
            return difference;
    }
    const tOSDParam& osd = written.tOSDParam;
    // strncmp compares at most the whole buffer and stops at the first terminator; the text read
    // back is converted from UTF-8 up to its bounded length.
    if (osd.m_blSave && std::strncmp(osd.m_cOSDText, read.tOSDParam.m_cOSDText, sizeof osd.m_cOSDText) != 0)
        return QStringLiteral("OSD text reads back %1")
            .arg(QString::fromUtf8(
                read.tOSDParam.m_cOSDText,
                static_cast<qsizetype>(BoundedLength(read.tOSDParam.m_cOSDText, sizeof read.tOSDParam.m_cOSDText))));
    return {};
}

} // namespace

TemplateApply::TemplateApply(const tTempletParam& record, const TemplateSettings& settings)
    : m_record(record), m_settings(settings)
{
}

std::vector<SectionResult> TemplateApply::ApplyTo(int sessionId, int channel) const
{
    std::vector<SectionResult> results;
    // Exactly one form is applied; the other form's present sections are still listed, so the
    // caller sees every section the template carries.
    if (IsOnvif(sessionId)) {
        RecordNotApplicable(results);
        ApplySettings(sessionId, results);
    } else {
        ApplyRecord(sessionId, channel, results);
        SettingsNotApplicable(results);
    }
    return results;
}

void TemplateApply::ApplyRecord(int sessionId, int channel, std::vector<SectionResult>& results) const
{
    DeviceAccess& access = DeviceAccess::Instance();
    // AppliedSections gives a bitmask; present sections are applied in the order camera, common,
    // channel.
    const unsigned sections = AppliedSections(m_record);
    if (sections & kCameraSection) {
        // Acceptance is reported as 1; any other value makes the camera section fail.
        const bool taken = access.ApplyCameraSection(sessionId, channel, m_record.tProParam) == 1;
        results.push_back({QStringLiteral("camera"), taken ? SectionOutcome::Applied : SectionOutcome::Failed,
                           taken ? QString() : QStringLiteral("the device refused an image setting")});
    }
    if (sections & kCommonSection) {
        access.ApplyCommonSection(sessionId, m_record.tComParam);
        results.push_back({QStringLiteral("common"), SectionOutcome::Applied, {}});
    }
    if (sections & kChannelSection) {
        // The channel section is verified by reading it back and comparing its streams and OSD
        // text.
        access.ApplyChannelSection(sessionId, channel, m_record.tChannelParam);
        tChannelParam read;
        access.ReadChannelSection(sessionId, channel, read);
        const QString difference = ChannelDifference(m_record.tChannelParam, read);
        results.push_back({QStringLiteral("channel"),
                           difference.isEmpty() ? SectionOutcome::Applied : SectionOutcome::Failed, difference});
    }
}

void TemplateApply::ApplySettings(int sessionId, std::vector<SectionResult>& results) const
{
    for (const Part& part : Parts())
        results.push_back(ApplySection(sessionId, part.section, part.channel, part.name, *part.changes));
}

void TemplateApply::RecordNotApplicable(std::vector<SectionResult>& results) const
{
    const unsigned sections = AppliedSections(m_record);
    const std::pair<unsigned, const char*> names[] = {
        {kCameraSection, "camera"}, {kCommonSection, "common"}, {kChannelSection, "channel"}};
    for (const auto& [flag, name] : names)
        if (sections & flag)
            results.push_back({QLatin1String(name), SectionOutcome::NotApplicable, {}});
}

void TemplateApply::SettingsNotApplicable(std::vector<SectionResult>& results) const
{
    for (const Part& part : Parts())
        results.push_back({part.name, SectionOutcome::NotApplicable, {}});
}

std::vector<TemplateApply::Part> TemplateApply::Parts() const
{
    std::vector<Part> parts;
    const auto add = [&parts](SettingsSection section, int channel, const QString& name,
                              const std::vector<SettingChange>& changes) {
        // A section with no changes yields no part, so it neither runs nor appears as not
        // applicable; parts point at the change lists rather than copying them.
        if (!changes.empty())
            parts.push_back({section, channel, name, &changes});
    };
    // Parts run in the order imaging, each encoder channel, time, then each OSD channel; the
    // vector index becomes the channel number.
    add(SettingsSection::Imaging, 0, QStringLiteral("imaging"), m_settings.imaging);
    for (std::size_t i = 0; i < m_settings.encoder.size(); ++i)
        add(SettingsSection::Encoder, static_cast<int>(i), Indexed("encoder", i), m_settings.encoder[i]);
    add(SettingsSection::Time, 0, QStringLiteral("time"), m_settings.time);
    for (std::size_t i = 0; i < m_settings.osd.size(); ++i)
        add(SettingsSection::Osd, static_cast<int>(i), Indexed("osd", i), m_settings.osd[i]);
    return parts;
}

bool TemplateApply::Succeeded(const std::vector<SectionResult>& results)
{
    // Success needs no failed section and at least one applied one, so an empty list or an
    // all-not-applicable list gives false.
    bool applied = false;
    for (const SectionResult& result : results) {
        if (result.outcome == SectionOutcome::Failed)
            return false;
        applied = applied || result.outcome == SectionOutcome::Applied;
    }
    return applied;
}

QString TemplateApply::SectionsWith(const std::vector<SectionResult>& results, SectionOutcome outcome)
{
    QStringList names;
    for (const SectionResult& result : results)
        if (result.outcome == outcome)
            names << result.section;
    // Names are joined in result order, for example "camera, channel"; no match gives an empty
    // string.
    return names.join(QStringLiteral(", "));
}
