/*
 * Holds a static table of setting rules per section and the checks that validate a value against
 * its rule's kind. RuleOf finds a key's entry by linear search, folding OSD keys text.2 to text.16
 * onto text. CheckValue dispatches on the kind to a checker that returns an English reason, or an
 * empty string when the value fits. SameValue compares two values the way their kind reads them.
 * Section names map both ways through a second small table.
 */
#include "batch/SettingRules.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

constexpr double kImagingMax = 255; // the largest scale cameras use for picture values
constexpr double kFrameRateMax = 240;
constexpr double kBitRateMax = 200000; // kbit/s
constexpr double kGopMax = 1000;
constexpr double kQualityMax = 100;
constexpr double kPortMax = 65535;
constexpr double kPrefixMax = 32;
constexpr int kOsdTextMax = 128;
constexpr int kTimezoneMax = 64;
constexpr int kMoreOsdTexts = 16; // text.2 to text.16
constexpr int kResolutionMax = 16384;

using K = SettingKind;
using S = SettingsSection;

// Entries follow the field order section, key, kind, minimum, maximum, choices, writable,
// inTemplate; omitted fields take the struct defaults, so unmarked entries are writable and
// allowed in templates.
const SettingRule kRules[] = {
    {S::Imaging, "brightness", K::Number, 0, kImagingMax},
    {S::Imaging, "contrast", K::Number, 0, kImagingMax},
    {S::Imaging, "saturation", K::Number, 0, kImagingMax},
    {S::Imaging, "sharpness", K::Number, 0, kImagingMax},
    {S::Imaging, "ir_cut", K::Choice, 0, 0, "ON|OFF|AUTO"},
    {S::Imaging, "backlight", K::Choice, 0, 0, "ON|OFF"},
    {S::Imaging, "wide_dynamic_range", K::Choice, 0, 0, "ON|OFF"},
    {S::Encoder, "codec", K::Choice, 0, 0, "H264|H265|JPEG"},
    {S::Encoder, "resolution", K::Resolution, 1, kResolutionMax},
    {S::Encoder, "frame_rate", K::Number, 1, kFrameRateMax},
    {S::Encoder, "bit_rate", K::Number, 1, kBitRateMax},
    {S::Encoder, "gop", K::Number, 1, kGopMax},
    {S::Encoder, "quality", K::Number, 0, kQualityMax},
    {S::Osd, "text", K::Text, 0, kOsdTextMax},
    {S::Osd, "show_time", K::Flag},
    // A fixed clock time in a template would set every device to the moment
    // the template was written.
    {S::Time, "datetime", K::DateTime, 0, 0, nullptr, true, false},
    {S::Time, "timezone", K::Text, 0, kTimezoneMax},
    {S::Time, "ntp", K::HostList},
    {S::Time, "ntp_from_dhcp", K::Flag},
    {S::Time, "time_from_pc", K::Flag},
    // Network settings are the device's own: never part of a template.
    {S::Network, "dhcp", K::Flag, 0, 0, nullptr, true, false},
    {S::Network, "address", K::HostList, 0, 0, nullptr, true, false},
    {S::Network, "prefix", K::Number, 0, kPrefixMax, nullptr, true, false},
    {S::Network, "gateway", K::HostList, 0, 0, nullptr, true, false},
    {S::Network, "dns", K::HostList, 0, 0, nullptr, true, false},
    {S::Network, "mac", K::Text, 0, 0, nullptr, false, false},
    {S::Network, "http_port", K::Number, 1, kPortMax, nullptr, true, false},
};

struct SectionNaming {
    SettingsSection section;
    const char* name;
};
constexpr SectionNaming kSectionNames[] = {
    {S::Imaging, "imaging"}, {S::Encoder, "encoder"}, {S::Osd, "osd"}, {S::Time, "time"}, {S::Network, "network"},
};

// "text.N" with N from 2 to 16 names one more OSD text.
bool IsMoreOsdText(SettingsSection section, const QString& key)
{
    if (section != S::Osd || !key.startsWith(QLatin1String("text.")))
        return false;
    bool number = false;
    // The final comparison rejects spellings that toInt still accepts, so text.02 gets no rule;
    // text.5 maps to text, while text.1 and text.17 do not.
    const int index = key.mid(5).toInt(&number);
    return number && index >= 2 && index <= kMoreOsdTexts && key.mid(5) == QString::number(index);
}

QString CheckNumber(const SettingRule& rule, const QString& value)
{
    bool number = false;
    const double n = value.toDouble(&number);
    if (!number)
        return QStringLiteral("%1 is not a number").arg(value);
    if (n < rule.minimum || n > rule.maximum)
        return QStringLiteral("%1 is outside %2 to %3").arg(value).arg(rule.minimum).arg(rule.maximum);
    return {};
}

QString CheckChoice(const SettingRule& rule, const QString& value)
{
    // Membership ignores case, so auto passes for ir_cut; the reason lists the choices joined with
    // commas.
    const QStringList choices = QString::fromLatin1(rule.choices).split(u'|');
    if (choices.contains(value, Qt::CaseInsensitive))
        return {};
    return QStringLiteral("%1 is not one of %2").arg(value, choices.join(QStringLiteral(", ")));
}

QString CheckResolution(const SettingRule& rule, const QString& value)
{
    // Each side may have one to five digits and must lie within the rule's range, so 1920x1080
    // passes, 0x720 fails on minimum 1, and 20000x1080 matches the form but exceeds 16384.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    const QRegularExpressionMatch match = form.match(value);
    if (match.hasMatch()) {
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        if (width >= rule.minimum && width <= rule.maximum && height >= rule.minimum && height <= rule.maximum)
            return {};
    }
    return QStringLiteral("%1 is not a resolution (WIDTHxHEIGHT)").arg(value);
}

QString CheckText(const SettingRule& rule, const QString& value)
{
    // A maximum of zero means no length limit, as for mac; the size counts UTF-16 code units.
    if (rule.maximum > 0 && value.size() > rule.maximum)
        return QStringLiteral("the text is longer than %1 characters").arg(rule.maximum);
    // Any control character, such as a newline or a tab, is refused whatever the length.
    for (const QChar c : value)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("the text holds a control character");
    return {};
}

QString CheckHostList(const QString& value)
{
    // Host names and IPv4/IPv6 addresses; no blanks, quotes or shell marks.
    static const QRegularExpression host(QStringLiteral("^[A-Za-z0-9.:\\-]{1,253}$"));
    if (value.trimmed().isEmpty())
        return {};
    for (const QString& part : value.split(u','))
        if (!host.match(part.trimmed()).hasMatch())
            return QStringLiteral("%1 is not a host name or address").arg(part.trimmed());
    return {};
}

QString CheckDateTime(const QString& value)
{
    // Only the shape is checked; the digits are not tested against calendar or clock ranges.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (form.match(value).hasMatch())
        return {};
    return QStringLiteral("%1 is not a UTC time (YYYY-MM-DDThh:mm:ssZ)").arg(value);
}

QStringList ListItems(const QString& value)
{
    QStringList items;
    // SkipEmptyParts drops only empty parts before trimming, so a part of blanks stays as an empty
    // item; "a, b" and "a,b" give the same list.
    for (const QString& part : value.split(u',', Qt::SkipEmptyParts))
        items << part.trimmed();
    return items;
}

} // namespace

QString SectionName(SettingsSection section)
{
    // A linear search over the five-entry table; an unknown section gives a null string and an
    // unknown name std::nullopt.
    for (const SectionNaming& naming : kSectionNames)
        if (naming.section == section)
            return QString::fromLatin1(naming.name);
    return {};
}

std::optional<SettingsSection> SectionByName(const QString& name)
{
    for (const SectionNaming& naming : kSectionNames)
        if (name == QLatin1String(naming.name))
            return naming.section;
    return std::nullopt;
}

std::optional<SettingRule> RuleOf(SettingsSection section, const QString& key)
{
    // Only OSD keys text.2 to text.16 are renamed; every other key, including text.1, is looked up
    // as written, and the first entry matching both section and key wins.
    const QString base = IsMoreOsdText(section, key) ? QStringLiteral("text") : key;
    for (const SettingRule& rule : kRules)
        if (rule.section == section && base == QLatin1String(rule.key))
            return rule;
    return std::nullopt;
}

QString CheckValue(const SettingRule& rule, const QString& value)
{
    switch (rule.kind) {
    case K::Number:
        return CheckNumber(rule, value);
    case K::Choice:
        return CheckChoice(rule, value);
    case K::Flag:
        // Flags must be exactly lowercase true or false.
        return value == QLatin1String("true") || value == QLatin1String("false")
                   ? QString()
                   : QStringLiteral("%1 is not true or false").arg(value);
    case K::Text:
        return CheckText(rule, value);
    case K::Resolution:
        return CheckResolution(rule, value);
    case K::HostList:
        return CheckHostList(value);
    case K::DateTime:
        return CheckDateTime(value);
    }
    // Reached only for a kind value outside the enumerators.
    return {};
}

bool SameValue(const SettingRule& rule, const QString& first, const QString& second)
{
    switch (rule.kind) {
    case K::Number:
        // Text that fails to parse reads as 0, so 10 and 10.0 compare equal; resolution, text and
        // date-time values fall to the exact comparison.
        return first.toDouble() == second.toDouble();
    case K::Choice:
    case K::Flag:
        return first.compare(second, Qt::CaseInsensitive) == 0;
    case K::HostList:
        return ListItems(first) == ListItems(second);
    default:
        return first == second;
    }
}
