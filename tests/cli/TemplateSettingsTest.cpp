// The settings section of template files: written and read back, files
// without it load as before, and values no device could take make the file
// unusable; the key rules the command line and templates share.
#include "batch/SettingRules.h"
#include "batch/TemplateFile.h"

#include "TemplateSamples.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <json-c/json.h>

namespace {

TemplateSettings SampleSettings()
{
    TemplateSettings settings;
    settings.imaging = {{QStringLiteral("brightness"), QStringLiteral("70")},
                        {QStringLiteral("ir_cut"), QStringLiteral("AUTO")}};
    settings.encoder = {
        {{QStringLiteral("codec"), QStringLiteral("H264")}, {QStringLiteral("resolution"), QStringLiteral("1280x720")}},
        {},
        {{QStringLiteral("bit_rate"), QStringLiteral("512")}}};
    settings.time = {{QStringLiteral("ntp"), QStringLiteral("10.0.0.5,pool.example")},
                     {QStringLiteral("timezone"), QStringLiteral("CET-1CEST,M3.5.0,M10.5.0/3")}};
    settings.osd = {{{QStringLiteral("text"), QStringLiteral("Gate \"North\" / 1")},
                     {QStringLiteral("show_time"), QStringLiteral("true")}}};
    return settings;
}

bool SameChanges(const std::vector<SettingChange>& a, const std::vector<SettingChange>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value)
            return false;
    return true;
}

// A template file whose JSON text is the given one, with its correct digest.
QString WriteText(const QTemporaryDir& dir, const std::string& text)
{
    const QString path = dir.filePath(QStringLiteral("edited.tpl"));
    EXPECT_TRUE(WriteDigestFile(path, text));
    return path;
}

std::string WithSection(const std::string& section)
{
    std::string text;
    EXPECT_TRUE(TemplateToJson(TemplateSamples::FullTemplate(), text));
    text.insert(text.rfind('}'), ", \"onvif\": " + section + " ");
    return text;
}

} // namespace

TEST(TemplateSettings, WrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixed.tpl"));
    const tTempletParam record = TemplateSamples::FullTemplate();
    ASSERT_TRUE(SaveTemplate(path, record, SampleSettings()));

    tTempletParam loaded;
    TemplateSettings settings;
    std::string outOfRange;
    ASSERT_EQ(LoadCheckedTemplate(path, loaded, settings, outOfRange), TemplateLoad::Loaded) << outOfRange;
    const TemplateSettings wanted = SampleSettings();
    EXPECT_TRUE(SameChanges(settings.imaging, wanted.imaging));
    ASSERT_EQ(settings.encoder.size(), 3u) << "profile indexes keep their places";
    EXPECT_TRUE(settings.encoder[1].empty());
    EXPECT_TRUE(SameChanges(settings.encoder[2], wanted.encoder[2]));
    EXPECT_TRUE(SameChanges(settings.time, wanted.time));
    EXPECT_TRUE(SameChanges(settings.osd[0], wanted.osd[0]));
    EXPECT_EQ(std::memcmp(&loaded.tChannelParam.tVideoParam, &record.tChannelParam.tVideoParam,
                          sizeof record.tChannelParam.tVideoParam),
              0)
        << "the record's sections are untouched by the new one";

    // The loaders that know nothing of the section take the file as well.
    tTempletParam plain;
    EXPECT_TRUE(LoadTemplate(path, plain));
}

TEST(TemplateSettings, FilesWithoutTheSectionLoadAsBefore)
{
    // A file written before the section existed.
    tTempletParam record;
    TemplateSettings settings;
    std::string outOfRange;
    EXPECT_EQ(LoadCheckedTemplate(QStringLiteral(QM_SOURCE_DIR "/tests/cli/data/written-before-settings.tpl"), record,
                                  settings, outOfRange),
              TemplateLoad::Loaded)
        << outOfRange;
    EXPECT_TRUE(settings.Empty());

    // Saving without settings writes no section: the text is the old one.
    std::string before;
    std::string after;
    ASSERT_TRUE(TemplateToJson(record, before));
    ASSERT_TRUE(TemplateToJson(record, TemplateSettings{}, after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(after.find("onvif"), std::string::npos);
}

TEST(TemplateSettings, ValuesNoDeviceCouldTakeMakeTheFileUnusable)
{
    QTemporaryDir dir;
    const struct {
        const char* section;
        const char* path; // empty: usable
    } cases[] = {
        {R"({"imaging": {"brightness": 60, "ir_cut": "auto"}, "encoder": [{"gop": "50"}]})", ""},
        {R"({"time": {"time_from_pc": true, "ntp_from_dhcp": false}})", ""},
        {R"({"imaging": {"brightness": 900}})", "onvif.imaging.brightness"},
        {R"({"imaging": {"hue": 10}})", "onvif.imaging.hue"},
        {R"({"encoder": [{}, {"codec": "MPEG2"}]})", "onvif.encoder[1].codec"},
        {R"({"encoder": [{"resolution": "1280*720"}]})", "onvif.encoder[0].resolution"},
        {R"({"encoder": {"gop": 30}})", "onvif.encoder"},
        {R"({"osd": [{"show_time": "yes"}]})", "onvif.osd[0].show_time"},
        {R"({"time": {"datetime": "2026-01-01T00:00:00Z"}})", "onvif.time.datetime"},
        {R"({"time": {"ntp": "10.0.0.1;reboot"}})", "onvif.time.ntp"},
        {R"({"network": {"dhcp": "true"}})", "onvif.network"},
        {R"({"imaging": {"brightness": [1]}})", "onvif.imaging.brightness"},
        {R"("imaging")", "onvif"},
    };
    for (const auto& c : cases) {
        const QString path = WriteText(dir, WithSection(c.section));
        tTempletParam record;
        TemplateSettings settings;
        std::string outOfRange;
        const TemplateLoad load = LoadCheckedTemplate(path, record, settings, outOfRange);
        if (*c.path == 0) {
            EXPECT_EQ(load, TemplateLoad::Loaded) << c.section << " " << outOfRange;
        } else {
            EXPECT_EQ(load, TemplateLoad::OutOfRange) << c.section;
            EXPECT_EQ(outOfRange, c.path) << c.section;
        }
    }
}

TEST(TemplateSettings, ATextTooLongForTheLoaderIsNotSaved)
{
    QTemporaryDir dir;
    TemplateSettings settings;
    for (int i = 0; i < 64; ++i)
        settings.osd.push_back({{QStringLiteral("text"), QString(100, u'x')}});
    const QString path = dir.filePath(QStringLiteral("long.tpl"));
    EXPECT_FALSE(SaveTemplate(path, TemplateSamples::FullTemplate(), settings));
    EXPECT_FALSE(QFile::exists(path)) << "no file the loader would refuse";
}

TEST(SettingRules, KeysAndValues)
{
    const struct {
        SettingsSection section;
        const char* key;
        const char* value;
        bool fits;
    } cases[] = {
        {SettingsSection::Imaging, "brightness", "55.5", true},
        {SettingsSection::Imaging, "brightness", "-1", false},
        {SettingsSection::Imaging, "wide_dynamic_range", "AUTO", false},
        {SettingsSection::Encoder, "resolution", "1920x1080", true},
        {SettingsSection::Encoder, "resolution", "0x1080", false},
        {SettingsSection::Encoder, "frame_rate", "25", true},
        {SettingsSection::Encoder, "frame_rate", "abc", false},
        {SettingsSection::Osd, "text.16", "Dock", true},
        {SettingsSection::Osd, "text", "line\nbreak", false},
        {SettingsSection::Time, "datetime", "2026-12-16T23:00:00Z", true},
        {SettingsSection::Time, "datetime", "yesterday", false},
        {SettingsSection::Time, "ntp", "", true},
        {SettingsSection::Network, "address", "192.168.1.40", true},
    };
    for (const auto& c : cases) {
        const std::optional<SettingRule> rule = RuleOf(c.section, QLatin1String(c.key));
        ASSERT_TRUE(rule) << c.key;
        EXPECT_EQ(CheckValue(*rule, QLatin1String(c.value)).isEmpty(), c.fits) << c.key << "=" << c.value;
    }
    EXPECT_FALSE(RuleOf(SettingsSection::Osd, QStringLiteral("text.17")));
    EXPECT_FALSE(RuleOf(SettingsSection::Osd, QStringLiteral("text.02")));
    EXPECT_FALSE(RuleOf(SettingsSection::Time, QStringLiteral("brightness")));

    const SettingRule number = *RuleOf(SettingsSection::Imaging, QStringLiteral("brightness"));
    EXPECT_TRUE(SameValue(number, QStringLiteral("60"), QStringLiteral("60.0")));
    const SettingRule list = *RuleOf(SettingsSection::Time, QStringLiteral("ntp"));
    EXPECT_TRUE(SameValue(list, QStringLiteral("a, b"), QStringLiteral("a,b")));
    EXPECT_FALSE(SameValue(list, QStringLiteral("a,b"), QStringLiteral("b,a")));
}
