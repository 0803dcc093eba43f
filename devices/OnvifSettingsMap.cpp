/*
 * Translates between a camera's ONVIF calls and flat key/value Settings for five sections:
 * imaging, encoder, OSD, time and network. Read clears the output and hands the section to one
 * reader, which fetches the current values and, where the device offers them, the options that
 * give choices and ranges. Keys whose calls answer NotSupported are left out. CheckForms checks
 * the text form of every change and must pass before Write, because the writers parse values such
 * as resolution and datetime without checking them again. Each writer re-reads the live
 * configuration, overlays the changed keys and sends the result back.
 */
#include "devices/OnvifSettingsMap.h"

#include "devices/SettingsCheck.h"
#include "onvif/OnvifDevice.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

using SettingsCheck::Bool;
using SettingsCheck::Number;

namespace {

// Codec names accepted from option lists, compared uppercased; they are also the choices when the
// device lists no known codec.
const QStringList kCodecs = {QStringLiteral("H264"), QStringLiteral("H265"), QStringLiteral("JPEG")};
// Choices for boolean keys; the writers treat only the exact text "true" as true and anything else
// as false.
const QStringList kBools = {QStringLiteral("true"), QStringLiteral("false")};
// Length limits are counted in QChars, checked before the pattern.
constexpr int kLongestTimeZone = 64;
constexpr int kLongestHostName = 255;
// The IPv4 prefix range 0..32 and the port range 1..65535 are fixed here, not told by the device.
constexpr double kLargestPrefix = 32;
constexpr double kLargestPort = 65535;

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string Std(const QString& text)
{
    return text.toStdString();
}

// A writable setting with no bounds and no choices.
Setting Plain(const QString& key, const QString& value)
{
    return Setting{key, value, std::nullopt, std::nullopt, {}, false};
}

Setting Choice(const QString& key, const QString& value, const QStringList& choices)
{
    return Setting{key, value, std::nullopt, std::nullopt, choices, false};
}

// The value is formatted by SettingsCheck::Number; bounds are set only when a range is given.
Setting Ranged(const QString& key, double value, std::optional<OnvifRange> range)
{
    Setting setting = Plain(key, Number(value));
    if (range) {
        setting.minimum = range->min;
        setting.maximum = range->max;
    }
    return setting;
}

QStringList Texts(const std::vector<std::string>& items)
{
    QStringList out;
    for (const std::string& item : items)
        out << Text(item);
    return out;
}

// Splits on commas, drops empty parts and trims each item, so "a,,b " gives {"a", "b"}.
std::vector<std::string> Items(const QString& commaList)
{
    std::vector<std::string> out;
    for (const QString& item : commaList.split(u',', Qt::SkipEmptyParts))
        out.push_back(Std(item.trimmed()));
    return out;
}

// Joins without spaces, so {"a", "b"} reads back as "a,b".
QString Joined(const std::vector<std::string>& items)
{
    return Texts(items).join(u',');
}

// A range the device told (a maximum above its minimum), else none.
std::optional<OnvifRange> Told(const OnvifRange& range)
{
    // A range whose maximum is not above its minimum, such as {0, 0}, is treated as untold, so the
    // setting carries no bounds.
    if (range.max > range.min)
        return range;
    return std::nullopt;
}

// Calls a device does not offer leave their keys out; any other failure
// ends the read.
bool Offered(const OnvifStatus& status)
{
    // Only NotSupported counts as not offered; readers return any other failure from optional
    // calls as the section's result.
    return status.error != OnvifError::NotSupported;
}

QString Resolution(const OnvifResolution& resolution)
{
    // For example 1920 and 1080 give "1920x1080".
    return QStringLiteral("%1x%2").arg(resolution.width).arg(resolution.height);
}

std::optional<OnvifResolution> ParseResolution(const QString& text)
{
    // Each side is 1 to 99999 with no leading zero, sign or space: "1920x1080" gives {1920, 1080},
    // while "0x480" and "1920 x 1080" fail.
    static const QRegularExpression pattern(QStringLiteral("^([1-9][0-9]{0,4})x([1-9][0-9]{0,4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return OnvifResolution{match.captured(1).toInt(), match.captured(2).toInt()};
}

QString IsoUtc(const OnvifDateTime& t)
{
    // The fields are taken as UTC wall-clock time and written back in ISO form.
    const QDateTime when(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
    return when.toString(Qt::ISODate);
}

std::optional<OnvifDateTime> ParseIsoUtc(const QString& text)
{
    // Only texts ending in 'Z' are accepted, so a valid ISO time with an offset such as +02:00, or
    // with no zone, is refused.
    if (!text.endsWith(u'Z'))
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        return std::nullopt;
    const QDateTime utc = when.toUTC();
    return OnvifDateTime{utc.date().year(), utc.date().month(),  utc.date().day(),
                         utc.time().hour(), utc.time().minute(), utc.time().second()};
}

OnvifDateTime NowUtc()
{
    // The current UTC time in ISODate form ends in 'Z', so the parse always succeeds and the
    // dereference holds.
    return *ParseIsoUtc(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
}

bool IsHostName(const QString& text)
{
    // Letters, digits, dots, colons and hyphens, so names, IPv4 and IPv6 literals pass, but spaces
    // and underscores do not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9.:-]+$"));
    return text.size() <= kLongestHostName && pattern.match(text).hasMatch();
}

bool IsTimeZone(const QString& text)
{
    // Characters of POSIX TZ strings such as "CST-8" or "<+03>-3"; spaces are refused.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9<>+\\-:,./]+$"));
    return text.size() <= kLongestTimeZone && pattern.match(text).hasMatch();
}

bool HasNoControls(const QString& text)
{
    // Refuses tab, newline and every other control character anywhere in the value.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool IsAddressList(const QString& text)
{
    // An empty text, or one made only of commas, has no items and passes, so an empty dns value is
    // accepted.
    const QStringList items = text.split(u',', Qt::SkipEmptyParts);
    return std::all_of(items.begin(), items.end(),
                       [](const QString& item) { return SettingsCheck::IsIpv4(item.trimmed()); });
}

bool IsHostList(const QString& text)
{
    const QStringList items = text.split(u',', Qt::SkipEmptyParts);
    return std::all_of(items.begin(), items.end(), [](const QString& item) { return IsHostName(item.trimmed()); });
}

// The OSD text key of the n-th text (0: "text", then "text.2", ...).
QString TextKey(std::size_t n)
{
    // For example n = 1 gives "text.2", and n = 2 gives "text.3".
    return n == 0 ? QStringLiteral("text") : QStringLiteral("text.%1").arg(n + 1);
}

// The index a text key names; nothing for another key.
std::optional<std::size_t> TextIndex(const QString& key)
{
    // Inverse of TextKey: "text" is 0 and "text.2" is 1, while "text.1", "text.0" and "text.x"
    // name no index.
    if (key == QLatin1String("text"))
        return 0;
    if (!key.startsWith(QLatin1String("text.")))
        return std::nullopt;
    bool ok = false;
    // Skips the five characters of "text.".
    const int n = key.mid(5).toInt(&ok);
    if (!ok || n < 2)
        return std::nullopt;
    return static_cast<std::size_t>(n - 1);
}

// The value a change gives the key; nothing when no change names it.
std::optional<QString> Value(const std::vector<SettingChange>& changes, const char* key)
{
    // The first change naming the key wins; later duplicates of it are not seen.
    const auto found = std::find_if(changes.begin(), changes.end(),
                                    [&](const SettingChange& c) { return c.key == QLatin1String(key); });
    if (found == changes.end())
        return std::nullopt;
    return found->value;
}

bool Has(const std::vector<SettingChange>& changes, const char* key)
{
    return Value(changes, key).has_value();
}

OnvifStatus NoProfilePart()
{
    // Reported as NotSupported, so a profile without the needed configuration looks like a device
    // without the feature.
    return OnvifStatus::Fail(OnvifError::NotSupported, "the channel's profile has no such configuration");
}

} // namespace

// ---- Reads --------------------------------------------------------------------

OnvifStatus OnvifSettingsMap::Read(SettingsSection section, Settings& out, const QString& codec)
{
    // A reader that fails part way returns its status with the keys pushed before the failing call
    // still in out.
    out.clear();
    switch (section) {
    case SettingsSection::Imaging:
        return ReadImaging(out);
    case SettingsSection::Encoder:
        return ReadEncoder(out, codec);
    case SettingsSection::Osd:
        return ReadOsd(out);
    case SettingsSection::Time:
        return ReadTime(out);
    case SettingsSection::Network:
        return ReadNetwork(out);
    }
    // Reached only for a section value outside the five handled ones.
    return OnvifStatus::Fail(OnvifError::NotSupported);
}

// Keys that can be written but never read back: time_from_pc has an empty value and "true" as its
// only choice.
Settings OnvifSettingsMap::WriteOnly(SettingsSection section)
{
    if (section == SettingsSection::Time)
        return {Choice(QStringLiteral("time_from_pc"), {}, {QStringLiteral("true")})};
    return {};
}

OnvifStatus OnvifSettingsMap::ReadImaging(Settings& out)
{
    if (!m_device.HasImaging())
        return OnvifStatus::Fail(OnvifError::NotSupported, "the device has no imaging service");
    if (!m_profile || !m_profile->videoSource)
        return NoProfilePart();
    // Imaging calls take the video source's sourceToken, while TextOsds passes the configuration's
    // own token.
    const std::string& source = m_profile->videoSource->sourceToken;
    OnvifImagingSettings values;
    OnvifStatus status = m_device.GetImagingSettings(source, &values);
    if (!status.Ok())
        return status;
    OnvifImagingOptions options;
    status = m_device.GetImagingOptions(source, &options);
    // When options are not offered the values are still listed, with options left as constructed.
    if (!status.Ok() && Offered(status))
        return status;
    const auto level = [&](const char* key, const std::optional<double>& value,
                           const std::optional<OnvifRange>& range) {
        // A level the device leaves out gets no key at all.
        if (value)
            out.push_back(Ranged(QLatin1String(key), *value, range));
    };
    level("brightness", values.brightness, options.brightness);
    level("contrast", values.contrast, options.contrast);
    level("saturation", values.saturation, options.saturation);
    level("sharpness", values.sharpness, options.sharpness);
    const auto mode = [&](const char* key, const std::string& value, const std::vector<std::string>& modes) {
        // A mode key appears when either the current value or the list of modes is non-empty.
        if (!value.empty() || !modes.empty())
            out.push_back(Choice(QLatin1String(key), Text(value), Texts(modes)));
    };
    mode("ir_cut", values.irCutFilter, options.irCutFilterModes);
    mode("backlight", values.backlightMode, options.backlightModes);
    mode("wide_dynamic_range", values.wdrMode, options.wdrModes);
    return {};
}

// Looks up the profile's encoder token among the live configurations to get current values,
// falling back to the copy held in the profile when the token is not listed.
OnvifStatus OnvifSettingsMap::CurrentEncoder(OnvifVideoEncoderConfiguration* out)
{
    if (!m_profile || !m_profile->videoEncoder)
        return NoProfilePart();
    std::vector<OnvifVideoEncoderConfiguration> all;
    const OnvifStatus status = m_device.GetVideoEncoderConfigurations(&all);
    if (!status.Ok())
        return status;
    const auto found = std::find_if(all.begin(), all.end(), [&](const OnvifVideoEncoderConfiguration& c) {
        return c.token == m_profile->videoEncoder->token;
    });
    *out = found == all.end() ? *m_profile->videoEncoder : *found;
    return {};
}

OnvifStatus OnvifSettingsMap::ReadEncoder(Settings& out, const QString& codec)
{
    OnvifVideoEncoderConfiguration current;
    OnvifStatus status = CurrentEncoder(&current);
    if (!status.Ok())
        return status;
    std::vector<OnvifEncoderOptions> options;
    status = m_device.GetVideoEncoderConfigurationOptions(current.token, &options);
    if (!status.Ok() && Offered(status))
        return status;
    const QString currentCodec = Text(current.encoding).toUpper();
    // A non-empty codec argument picks whose resolutions and ranges are shown, for example H265
    // options while the camera still runs H264; the codec key still reports the current one.
    const QString wanted = codec.isEmpty() ? currentCodec : codec;
    QStringList codecs;
    for (const OnvifEncoderOptions& option : options) {
        const QString name = Text(option.encoding).toUpper();
        // Only known codecs are kept, uppercased and without duplicates, so "h264" and "H264"
        // entries merge into one.
        if (kCodecs.contains(name) && !codecs.contains(name))
            codecs << name;
    }
    // The current codec is reported even when it is missing from the choices; all of kCodecs are
    // offered when the device lists none.
    out.push_back(Choice(QStringLiteral("codec"), currentCodec, codecs.isEmpty() ? kCodecs : codecs));
    const auto found = std::find_if(options.begin(), options.end(), [&](const OnvifEncoderOptions& option) {
        return Text(option.encoding).toUpper() == wanted;
    });
    // With no option set for the wanted codec, resolution choices stay empty and the four ranges
    // below are none.
    const OnvifEncoderOptions* own = found == options.end() ? nullptr : &*found;
    QStringList resolutions;
    if (own) {
        for (const OnvifResolution& resolution : own->resolutions)
            resolutions << Resolution(resolution);
    }
    out.push_back(Choice(QStringLiteral("resolution"), Resolution(current.resolution), resolutions));
    // The member pointer picks which range of the option set to report.
    const auto range = [&](const OnvifRange OnvifEncoderOptions::*member) {
        return own ? Told(own->*member) : std::nullopt;
    };
    out.push_back(Ranged(QStringLiteral("frame_rate"), current.frameRateLimit, range(&OnvifEncoderOptions::frameRate)));
    out.push_back(Ranged(QStringLiteral("bit_rate"), current.bitrateLimit, range(&OnvifEncoderOptions::bitrate)));
    out.push_back(Ranged(QStringLiteral("gop"), current.govLength, range(&OnvifEncoderOptions::govLength)));
    out.push_back(Ranged(QStringLiteral("quality"), current.quality, range(&OnvifEncoderOptions::quality)));
    return {};
}

OnvifStatus OnvifSettingsMap::TextOsds(std::vector<OnvifOsdConfig>* text, std::vector<OnvifOsdConfig>* clock)
{
    if (!m_profile || !m_profile->videoSource)
        return NoProfilePart();
    std::vector<OnvifOsdConfig> all;
    const OnvifStatus status = m_device.GetOsds(m_profile->videoSource->token, &all);
    if (!status.Ok())
        return status;
    for (const OnvifOsdConfig& osd : all) {
        // Non-text OSDs are skipped; a Plain text goes to text, and any other text type, such as a
        // date and time, counts as a clock.
        if (osd.type != "Text")
            continue;
        (osd.textType == "Plain" ? text : clock)->push_back(osd);
    }
    return {};
}

OnvifStatus OnvifSettingsMap::ReadOsd(Settings& out)
{
    std::vector<OnvifOsdConfig> text, clock;
    const OnvifStatus status = TextOsds(&text, &clock);
    if (!status.Ok())
        return status;
    // "text" is always there: writing it makes the channel's first text.
    out.push_back(Plain(TextKey(0), text.empty() ? QString() : Text(text.front().plainText)));
    // Later texts follow their device order, so three plain texts give "text", "text.2" and
    // "text.3".
    for (std::size_t n = 1; n < text.size(); ++n)
        out.push_back(Plain(TextKey(n), Text(text[n].plainText)));
    // show_time is true when at least one clock OSD exists.
    out.push_back(Choice(QStringLiteral("show_time"), Bool(!clock.empty()), kBools));
    return {};
}

OnvifStatus OnvifSettingsMap::ReadTime(Settings& out)
{
    OnvifSystemDateTime clock;
    OnvifStatus status = m_device.GetSystemDateAndTime(&clock);
    if (!status.Ok())
        return status;
    // datetime is empty when the device reports no UTC time.
    out.push_back(Plain(QStringLiteral("datetime"), clock.utc ? IsoUtc(*clock.utc) : QString()));
    out.push_back(Plain(QStringLiteral("timezone"), Text(clock.timeZone)));
    OnvifNtp ntp;
    status = m_device.GetNtp(&ntp);
    if (!status.Ok() && Offered(status))
        return status;
    // The NTP keys appear only when GetNtp succeeded; NotSupported leaves them out without failing
    // the read.
    if (status.Ok()) {
        out.push_back(Plain(QStringLiteral("ntp"), Joined(ntp.servers)));
        out.push_back(Choice(QStringLiteral("ntp_from_dhcp"), Bool(ntp.fromDhcp), kBools));
    }
    return {};
}

OnvifStatus OnvifSettingsMap::ReadNetwork(Settings& out)
{
    std::vector<OnvifNetworkInterface> interfaces;
    OnvifStatus status = m_device.GetNetworkInterfaces(&interfaces);
    if (!status.Ok())
        return status;
    if (!interfaces.empty()) {
        // The first enabled interface, else the first one; WriteNetwork picks the same way so
        // reads and writes address one interface.
        const auto enabled = std::find_if(interfaces.begin(), interfaces.end(),
                                          [](const OnvifNetworkInterface& i) { return i.enabled; });
        const OnvifNetworkInterface& own = enabled == interfaces.end() ? interfaces.front() : *enabled;
        out.push_back(Choice(QStringLiteral("dhcp"), Bool(own.dhcp), kBools));
        out.push_back(Plain(QStringLiteral("address"), Text(own.address)));
        out.push_back(Ranged(QStringLiteral("prefix"), own.prefixLength, OnvifRange{0, kLargestPrefix}));
        Setting mac = Plain(QStringLiteral("mac"), Text(own.hwAddress));
        // mac is marked read-only.
        mac.readOnly = true;
        out.push_back(mac);
    }
    std::vector<std::string> gateways;
    status = m_device.GetNetworkDefaultGateway(&gateways);
    if (!status.Ok() && Offered(status))
        return status;
    if (status.Ok())
        out.push_back(Plain(QStringLiteral("gateway"), gateways.empty() ? QString() : Text(gateways.front())));
    OnvifDns dns;
    status = m_device.GetDns(&dns);
    if (!status.Ok() && Offered(status))
        return status;
    if (status.Ok())
        out.push_back(Plain(QStringLiteral("dns"), Joined(dns.servers)));
    std::vector<OnvifNetworkProtocol> protocols;
    status = m_device.GetNetworkProtocols(&protocols);
    if (!status.Ok() && Offered(status))
        return status;
    // The first HTTP entry that has a port; only its first port is reported. When protocols are
    // not offered the list stays empty and http_port is left out.
    const auto http = std::find_if(protocols.begin(), protocols.end(),
                                   [](const OnvifNetworkProtocol& p) { return p.name == "HTTP" && !p.ports.empty(); });
    if (http != protocols.end())
        out.push_back(Ranged(QStringLiteral("http_port"), http->ports.front(), OnvifRange{1, kLargestPort}));
    return {};
}

// ---- Forms ----------------------------------------------------------------------

DeviceResult OnvifSettingsMap::CheckForms(const std::vector<SettingChange>& changes)
{
    // A key, the check its value must pass, and the wording used in the error message.
    struct Form {
        const char* key;
        bool (*fits)(const QString&);
        const char* expected;
    };
    static const Form kForms[] = {
        {"address", SettingsCheck::IsIpv4, "an IPv4 address"},
        {"gateway", SettingsCheck::IsIpv4, "an IPv4 address"},
        {"dns", IsAddressList, "IPv4 addresses separated by commas"},
        {"ntp", IsHostList, "server names or addresses separated by commas"},
        {"timezone", IsTimeZone, "a POSIX time zone"},
        {"datetime", [](const QString& t) { return ParseIsoUtc(t).has_value(); }, "an ISO 8601 UTC time"},
        {"resolution", [](const QString& t) { return ParseResolution(t).has_value(); }, "WIDTHxHEIGHT"},
    };
    for (const SettingChange& change : changes) {
        // The control-character check runs on every change whatever its key, and the first failing
        // change ends the check.
        if (!HasNoControls(change.value))
            return {DeviceOutcome::BadValue, change.key + QStringLiteral(": control characters")};
        for (const Form& form : kForms) {
            // Keys missing from the table, such as brightness, get only the control check; a
            // failure reads, for example, "address: '10.0.0' is not an IPv4 address".
            if (change.key == QLatin1String(form.key) && !form.fits(change.value))
                return {DeviceOutcome::BadValue,
                        change.key +
                            QStringLiteral(": '%1' is not %2").arg(change.value, QLatin1String(form.expected))};
        }
    }
    return {};
}

// ---- Writes ---------------------------------------------------------------------

OnvifStatus OnvifSettingsMap::Write(SettingsSection section, const std::vector<SettingChange>& changes)
{
    // An empty change list makes no device call and succeeds.
    if (changes.empty())
        return {};
    switch (section) {
    case SettingsSection::Imaging:
        return WriteImaging(changes);
    case SettingsSection::Encoder:
        return WriteEncoder(changes);
    case SettingsSection::Osd:
        return WriteOsd(changes);
    case SettingsSection::Time:
        return WriteTime(changes);
    case SettingsSection::Network:
        return WriteNetwork(changes);
    }
    return OnvifStatus::Fail(OnvifError::NotSupported);
}

OnvifStatus OnvifSettingsMap::WriteImaging(const std::vector<SettingChange>& changes)
{
    // Expects m_profile and its video source to be present; the current settings are read first so
    // keys not in the changes keep their values.
    const std::string& source = m_profile->videoSource->sourceToken;
    OnvifImagingSettings values;
    const OnvifStatus status = m_device.GetImagingSettings(source, &values);
    if (!status.Ok())
        return status;
    for (const SettingChange& change : changes) {
        const std::string value = Std(change.value);
        if (change.key == QLatin1String("brightness"))
            values.brightness = change.value.toDouble();
        else if (change.key == QLatin1String("contrast"))
            values.contrast = change.value.toDouble();
        else if (change.key == QLatin1String("saturation"))
            values.saturation = change.value.toDouble();
        else if (change.key == QLatin1String("sharpness"))
            values.sharpness = change.value.toDouble();
        else if (change.key == QLatin1String("ir_cut"))
            values.irCutFilter = value;
        else if (change.key == QLatin1String("backlight"))
            values.backlightMode = value;
        else if (change.key == QLatin1String("wide_dynamic_range"))
            values.wdrMode = value;
    }
    // All changes go to the device in one call.
    return m_device.SetImagingSettings(source, values);
}

OnvifStatus OnvifSettingsMap::WriteEncoder(const std::vector<SettingChange>& changes)
{
    OnvifVideoEncoderConfiguration next;
    const OnvifStatus status = CurrentEncoder(&next);
    if (!status.Ok())
        return status;
    for (const SettingChange& change : changes) {
        // Truncated toward zero, so "29.97" becomes 29; quality keeps its fraction.
        const int whole = static_cast<int>(change.value.toDouble());
        if (change.key == QLatin1String("codec"))
            next.encoding = Std(change.value);
        else if (change.key == QLatin1String("resolution"))
            next.resolution = *ParseResolution(change.value);
        else if (change.key == QLatin1String("frame_rate"))
            next.frameRateLimit = whole;
        else if (change.key == QLatin1String("bit_rate"))
            next.bitrateLimit = whole;
        else if (change.key == QLatin1String("gop"))
            next.govLength = whole;
        else if (change.key == QLatin1String("quality"))
            next.quality = change.value.toDouble();
    }
    return m_device.SetVideoEncoderConfiguration(next);
}

OnvifStatus OnvifSettingsMap::WriteOsd(const std::vector<SettingChange>& changes)
{
    std::vector<OnvifOsdConfig> text, clock;
    OnvifStatus status = TextOsds(&text, &clock);
    // Stops at the first failing device call; calls made before it stay applied. A failing
    // TextOsds means no call at all.
    for (auto change = changes.begin(); status.Ok() && change != changes.end(); ++change) {
        if (const std::optional<std::size_t> n = TextIndex(change->key)) {
            // An index past the existing texts creates a new one, so with two texts "text.5" makes
            // a third, read back as "text.3"; text is not updated after a creation.
            if (*n < text.size()) {
                OnvifOsdConfig next = text[*n];
                next.plainText = Std(change->value);
                status = m_device.SetOsd(next);
            } else {
                // A new plain text goes to the upper left, and the device fills in its token.
                OnvifOsdConfig made{{},         m_profile->videoSource->token, "Text", "Plain", Std(change->value),
                                    "UpperLeft"};
                status = m_device.CreateOsd(made, &made.token);
            }
        } else if (change->key == QLatin1String("show_time")) {
            const bool show = change->value == QLatin1String("true");
            // Showing adds one clock only when none exists; hiding deletes every clock OSD.
            if (show && clock.empty()) {
                OnvifOsdConfig made{{}, m_profile->videoSource->token, "Text", "DateAndTime", {}, "UpperRight"};
                status = m_device.CreateOsd(made, &made.token);
            }
            for (auto osd = clock.begin(); !show && status.Ok() && osd != clock.end(); ++osd)
                status = m_device.DeleteOsd(osd->token);
        }
    }
    return status;
}

OnvifStatus OnvifSettingsMap::WriteTime(const std::vector<SettingChange>& changes)
{
    OnvifSystemDateTime next;
    // The current record is read first so that fields the changes leave alone are sent back
    // unchanged.
    OnvifStatus status = m_device.GetSystemDateAndTime(&next);
    if (!status.Ok())
        return status;
    // NTP settings are read and written only when one of their keys is present; an empty ntp value
    // clears the server list.
    if (Has(changes, "ntp") || Has(changes, "ntp_from_dhcp")) {
        OnvifNtp ntp;
        status = m_device.GetNtp(&ntp);
        if (!status.Ok())
            return status;
        if (const std::optional<QString> servers = Value(changes, "ntp"))
            ntp.servers = Items(*servers);
        if (const std::optional<QString> fromDhcp = Value(changes, "ntp_from_dhcp"))
            ntp.fromDhcp = *fromDhcp == QLatin1String("true");
        status = m_device.SetNtp(ntp);
        if (!status.Ok())
            return status;
        // Servers are given to be used: the clock follows them from now on.
        next.ntp = ntp.fromDhcp || !ntp.servers.empty();
    }
    // The clock is set only when asked; a time zone change alone keeps it.
    next.utc.reset();
    // datetime wins over time_from_pc; both switch the clock out of NTP mode.
    if (const std::optional<QString> when = Value(changes, "datetime")) {
        next.ntp = false;
        next.utc = ParseIsoUtc(*when);
    } else if (Has(changes, "time_from_pc")) {
        next.ntp = false;
        next.utc = NowUtc();
    }
    if (const std::optional<QString> zone = Value(changes, "timezone"))
        next.timeZone = Std(*zone);
    // A change to the NTP keys alone still sends the record, with no UTC time, to carry the new
    // NTP mode.
    const bool clockAsked = Has(changes, "datetime") || Has(changes, "time_from_pc") || Has(changes, "timezone") ||
                            Has(changes, "ntp") || Has(changes, "ntp_from_dhcp");
    return clockAsked ? m_device.SetSystemDateAndTime(next) : OnvifStatus{};
}

OnvifStatus OnvifSettingsMap::WriteNetwork(const std::vector<SettingChange>& changes)
{
    // Starts as success, so each later step runs only while every earlier one succeeded.
    OnvifStatus status;
    // The interface goes last: once its address moves, later calls would go
    // to where the device no longer is.
    if (const std::optional<QString> port = Value(changes, "http_port")) {
        std::vector<OnvifNetworkProtocol> protocols;
        status = m_device.GetNetworkProtocols(&protocols);
        // Every HTTP entry gets the single new port; a failed read leaves its status to be
        // returned.
        for (OnvifNetworkProtocol& protocol : protocols) {
            if (protocol.name == "HTTP")
                protocol.ports = {port->toInt()};
        }
        if (status.Ok())
            status = m_device.SetNetworkProtocols(protocols);
    }
    if (const std::optional<QString> dns = Value(changes, "dns"); status.Ok() && dns)
        status = m_device.SetDns(OnvifDns{false, Items(*dns)});
    if (const std::optional<QString> gateway = Value(changes, "gateway"); status.Ok() && gateway)
        status = m_device.SetNetworkDefaultGateway({Std(*gateway)});
    // The interface is read and set only when dhcp, address or prefix is among the changes.
    if (!status.Ok() || !(Has(changes, "dhcp") || Has(changes, "address") || Has(changes, "prefix")))
        return status;
    std::vector<OnvifNetworkInterface> interfaces;
    status = m_device.GetNetworkInterfaces(&interfaces);
    if (!status.Ok())
        return status;
    if (interfaces.empty())
        return OnvifStatus::Fail(OnvifError::NotSupported, "the device reports no network interface");
    const auto enabled =
        std::find_if(interfaces.begin(), interfaces.end(), [](const OnvifNetworkInterface& i) { return i.enabled; });
    OnvifNetworkInterface next = enabled == interfaces.end() ? interfaces.front() : *enabled;
    if (const std::optional<QString> dhcp = Value(changes, "dhcp"))
        next.dhcp = *dhcp == QLatin1String("true");
    if (const std::optional<QString> address = Value(changes, "address"))
        next.address = Std(*address);
    if (const std::optional<QString> prefix = Value(changes, "prefix"))
        next.prefixLength = prefix->toInt();
    bool rebootNeeded = false;
    // The device's reboot-needed answer is not passed on; only the status is returned.
    return m_device.SetNetworkInterfaces(next, &rebootNeeded);
}
