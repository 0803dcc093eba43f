/*
 * Tests the template file format, in which a record is saved as a 32-character lowercase MD5 hex
 * digest followed by its JSON text and is loaded back only when that digest matches. Fill gives
 * every field its own value. ExpectedJson rebuilds, independently of the saver, the exact spaced
 * text the saver must produce. The fixture's Edited and LoadEdited parse that JSON, change it by
 * hand and rewrite it with a fresh digest, so only the content decides each outcome. The cases
 * cover byte-exact output, round trips, digest and length checks, required and optional sections,
 * defaults for absent or mistyped values, cutting of long texts and the range-checked load.
 */
#include "batch/JsonFields.h"
#include "batch/TemplateFile.h"
#include "support/TemplateSamples.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records are compared byte for byte, so every record starts with its
// padding cleared too.
void Zero(tTempletParam& record)
{
    // The cast to void* lets memset clear the whole record, padding bytes included, which a
    // value-initialising assignment need not do.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

// Every field gets its own value; with uncarried set, so do the fields the
// file does not carry.
void Fill(tTempletParam& record, bool uncarried)
{
    Zero(record);
    // value() adds 7 before returning, so the values run -33, -26, -19, -12, -5, 2, 9 and so on,
    // and no two fields share a value.
    int next = -40;
    const auto value = [&next] { return next += 7; };
    tChannelParam& channel = record.tChannelParam;
    tOSDParam& osd = channel.tOSDParam;
    osd.m_blSave = true;
    // The text holds a quote, a backslash, a slash and multi-byte UTF-8, so that both the escaping
    // and the round trip of non-ASCII bytes get exercised.
    std::strcpy(osd.m_cOSDText, "Gate/North \"A\" \\ \xe4\xb8\x9c");
    osd.m_iChannelEnable = value();
    osd.m_iDateEnable = value();
    osd.m_iWeekEnable = value();
    osd.m_iDateMode = value();
    osd.m_iTimeMode = value();
    std::strcpy(osd.m_cSeparate, "/");
    tVideoParam& video = channel.tVideoParam;
    video.m_blSave = false;
    for (auto& s : video.tStreamParam) {
        // Each stream takes nine values, and 9 × 7 = 63 is odd, so the parity of next flips from
        // one stream to the next. The first stream sees -5 and is saved with true, the second sees
        // 58 and gets false, and so on alternately.
        s.m_blSave = (next % 2) != 0;
        s.m_iStreamType = value();
        s.m_iFrameRate = value();
        s.m_iBitStreamType = value();
        s.m_iVideoSize = value();
        s.m_iNPMode = value();
        s.m_iIiFrameRate = value();
        s.m_iBitRate = value();
        s.m_iPreferMode = value();
        s.m_iVideoQuality = value();
    }
    tRecordParam& rec = channel.tRecordParam;
    rec.m_blSave = true;
    rec.m_iRecordiAlarmState = value();
    rec.m_iRecordiTimerState = value();
    rec.m_iRecordiManualState = value();
    rec.m_iRecordStatus = value();
    for (auto& day : rec.tRecordTime)
        for (auto& segment : day) {
            segment.m_iStartHour = value();
            segment.m_iStartMin = value();
            segment.m_iStopHour = value();
            segment.m_iStopMin = value();
            segment.m_iRecordEnable = value();
        }
    rec.m_iWeek = value();
    tProParam& pro = record.tProParam;
    pro.m_blSave = true;
    // The braces fill the struct in declaration order, and every value() call is evaluated left to
    // right inside a braced list, so the numbers stay predictable.
    pro.m_tColor2GrayParam = {value(), value(), value(), value(), value(), value(), value()};
    pro.m_iDayAndNightMode = value();
    pro.m_iExposureMode = value();
    pro.m_iAutoExposure = value();
    pro.m_iGainParam1 = value();
    pro.m_iDayAndNightModeSensitivity = value();
    pro.m_iDstLiumin = value();
    pro.m_iAutoEnableGain = value();
    pro.m_iGainParam2 = value();
    pro.m_iDstLiuminParam2 = value();
    // 65535 is the top of the u16 range, which the round-trip test checks on m_u16Brightness.
    pro.m_strVideoParam = {65535, 32768, 1, 2, {3, 4, 5, 6, 40000}};
    pro.m_iUpdateDevType = 1;
    tComParam& com = record.tComParam;
    com.m_iSize = 56;
    com.m_blSave = true;
    com.m_itiming = 1;
    std::strcpy(com.m_strNTPDomain, "ntp.example/pool");
    com.m_iNTPPort = 123;
    com.m_iNTPInterval = 24;
    // Everything below is something the saver leaves out. SetUp fills full without these fields,
    // so a save and load of a record that has them must give back full exactly.
    if (!uncarried)
        return;
    record.m_iReserved = 1;
    channel.m_iSize = 2;
    osd.m_iSize = 3;
    video.m_iSize = 4;
    for (auto& s : video.tStreamParam)
        s.m_iReserved = 5;
    rec.m_iSize = 6;
    for (auto& day : rec.tRecordTime)
        for (auto& segment : day)
            segment.m_iReserved = 24;
    pro.m_iSize = 7;
    pro.m_iColor2GrayReserved = 8;
    com.m_iReserved = 3600;
}

// ---- An independent writer of the expected document ----

std::string Joined(const std::vector<std::string>& parts)
{
    // Members are joined by ", " with no separator before the first one, which matches json-c's
    // spaced form.
    std::string all;
    for (const auto& part : parts)
        all += (all.empty() ? "" : ", ") + part;
    return all;
}
std::string Object(const std::vector<std::string>& members)
{
    return "{ " + Joined(members) + " }";
}
std::string Array(const std::vector<std::string>& entries)
{
    return "[ " + Joined(entries) + " ]";
}
std::string Member(const char* key, const std::string& value)
{
    return std::string("\"") + key + "\": " + value;
}
std::string Int(const char* key, long long value)
{
    return Member(key, std::to_string(value));
}
// json-c escapes quotes, backslashes and slashes; other bytes go as they are.
std::string Text(const char* key, const char* text)
{
    std::string escaped;
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\' || *c == '/')
            escaped += '\\';
        escaped += *c;
    }
    return Member(key, '"' + escaped + '"');
}

// Keys are written in the order the saver adds them, because the saved-file test compares the text
// byte for byte. A different key order here would fail that test even when the JSON means the same
// thing.
std::string ExpectedJson(const tTempletParam& r)
{
    const tOSDParam& o = r.tChannelParam.tOSDParam;
    const std::string osd = Object({Int("m_blSave", o.m_blSave), Text("m_cOSDText", o.m_cOSDText),
                                    Int("m_iChannelEnable", o.m_iChannelEnable), Int("m_iDateEnable", o.m_iDateEnable),
                                    Int("m_iDateMode", o.m_iDateMode), Int("m_iTimeMode", o.m_iTimeMode),
                                    Int("m_iWeekEnable", o.m_iWeekEnable), Text("m_cSeparate", o.m_cSeparate)});
    std::vector<std::string> streams;
    for (const auto& s : r.tChannelParam.tVideoParam.tStreamParam)
        streams.push_back(Object({Int("m_blSave", s.m_blSave), Int("m_iBitRate", s.m_iBitRate),
                                  Int("m_iBitStreamType", s.m_iBitStreamType), Int("m_iFrameRate", s.m_iFrameRate),
                                  Int("m_iIiFrameRate", s.m_iIiFrameRate), Int("m_iNPMode", s.m_iNPMode),
                                  Int("m_iPreferMode", s.m_iPreferMode), Int("m_iStreamType", s.m_iStreamType),
                                  Int("m_iVideoQuality", s.m_iVideoQuality), Int("m_iVideoSize", s.m_iVideoSize)}));
    const std::string video =
        Object({Int("m_blSave", r.tChannelParam.tVideoParam.m_blSave), Member("tStreamParam", Array(streams))});
    const tRecordParam& rec = r.tChannelParam.tRecordParam;
    std::vector<std::string> days;
    for (const auto& day : rec.tRecordTime) {
        std::vector<std::string> segments;
        for (const auto& s : day)
            segments.push_back(Object({Int("m_iStartHour", s.m_iStartHour), Int("m_iStartMin", s.m_iStartMin),
                                       Int("m_iStopHour", s.m_iStopHour), Int("m_iStopMin", s.m_iStopMin),
                                       Int("m_iRecordEnable", s.m_iRecordEnable)}));
        days.push_back(Array(segments));
    }
    const std::string record = Object(
        {Int("m_blSave", rec.m_blSave), Int("m_iRecordiAlarmState", rec.m_iRecordiAlarmState),
         Int("m_iRecordiTimerState", rec.m_iRecordiTimerState), Int("m_iRecordiManualState", rec.m_iRecordiManualState),
         Int("m_iRecordStatus", rec.m_iRecordStatus), Int("m_iWeek", rec.m_iWeek), Member("tRecordTime", Array(days))});
    const tProParam& p = r.tProParam;
    const tTempletTime& t = p.m_strVideoParam.strctTempletTime;
    const std::string picture =
        Object({Int("m_u16Brightness", p.m_strVideoParam.m_u16Brightness),
                Int("m_u16Contrast", p.m_strVideoParam.m_u16Contrast), Int("m_u16Hue", p.m_strVideoParam.m_u16Hue),
                Int("m_u16Saturation", p.m_strVideoParam.m_u16Saturation),
                Member("strctTempletTime", Object({Int("iRecordMode", t.iRecordMode), Int("iStartHour", t.iStartHour),
                                                   Int("iStartMin", t.iStartMin), Int("iStopHour", t.iStopHour),
                                                   Int("iStopMin", t.iStopMin)}))});
    const tColor2GrayParam& c = p.m_tColor2GrayParam;
    const std::string color =
        Object({Int("m_iColor2Gray", c.m_iColor2Gray), Int("m_iColorDelay", c.m_iColorDelay),
                Int("m_iDayRange", c.m_iDayRange), Int("m_iGrayDelay", c.m_iGrayDelay),
                Int("m_iNightRange", c.m_iNightRange), Int("m_isize", c.m_isize), Int("m_iTimeRange", c.m_iTimeRange)});
    const std::string pro =
        Object({Int("m_blSave", p.m_blSave), Member("m_strVideoParam", picture), Member("m_tColor2GrayParam", color),
                Int("m_iDayAndNightMode", p.m_iDayAndNightMode),
                Int("m_iDayAndNightModeSensitivity", p.m_iDayAndNightModeSensitivity),
                Int("m_iExposureMode", p.m_iExposureMode), Int("m_iGainParam1", p.m_iGainParam1),
                Int("m_iAutoEnableGain", p.m_iAutoEnableGain), Int("m_iGainParam2", p.m_iGainParam2),
                Int("m_iDstLiuminParam2", p.m_iDstLiuminParam2), Int("m_iDstLiumin", p.m_iDstLiumin),
                Int("m_iAutoExposure", p.m_iAutoExposure), Int("m_iUpdateDevType", p.m_iUpdateDevType)});
    const tComParam& m = r.tComParam;
    const std::string com = Object({Int("m_iSize", m.m_iSize), Int("m_blSave", m.m_blSave),
                                    Int("m_itiming", m.m_itiming), Int("m_iNTPPort", m.m_iNTPPort),
                                    Int("m_iNTPInterval", m.m_iNTPInterval), Text("m_strNTPDomain", m.m_strNTPDomain)});
    return Object({Member("tChannelParam", Object({Member("tOSDParam", osd), Member("tVideoParam", video),
                                                   Member("tRecordParam", record)})),
                   Member("tProParam", pro), Member("tComParam", com)});
}

QByteArray DigestOf(const QByteArray& text)
{
    // toHex gives lowercase hex, 32 characters for an MD5 digest. That is the length every test
    // slices off the front of a file.
    return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex();
}

// A JSON document changed by hand, re-serialised in json-c's spaced form.
using Edit = std::function<void(json_object* root)>;

// Each key descends one level, and an empty path returns root unchanged, as the range-check test
// uses it.
json_object* At(json_object* root, std::initializer_list<const char*> path)
{
    json_object* object = root;
    for (const char* key : path)
        object = json_object_object_get(object, key);
    return object;
}

class TemplateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // full stays free of the uncarried fields, so it is the record that every successful load
        // is compared against with memcmp.
        Fill(full, false);
        // fullJson is the saver's own text for full, and it serves as the base for every
        // hand-edited document.
        ASSERT_TRUE(TemplateToJson(full, fullJson));
    }
    // Every file goes into the temporary folder, which is removed together with the fixture.
    QString Path(const char* name = "t.json") const { return dir.filePath(QString::fromLatin1(name)); }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        // A file that cannot be opened reads as an empty array instead of failing the test here.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void WriteBytes(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        // A fatal assertion inside a helper returns only from the helper, and gtest still records
        // the failure for the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // The document with its own fresh digest in front.
    void WriteWithDigest(const QByteArray& text) const { WriteBytes(Path(), DigestOf(text) + text); }
    std::string Edited(const Edit& edit) const
    {
        // The tree comes from fullJson rather than from a saved file, so edits start from the
        // exact text SaveTemplate writes.
        json_object* root = json_tokener_parse(fullJson.c_str());
        edit(root);
        const std::string text = json_object_to_json_string(root);
        // json_object_put releases the root and every child, including the objects the edit added,
        // after the text has been copied into a std::string.
        json_object_put(root);
        return text;
    }
    // Loads the edited document into a record that starts zero-filled, or as
    // the caller prepared it.
    bool LoadEdited(const Edit& edit, tTempletParam& record) const
    {
        const std::string text = Edited(edit);
        // The digest is recomputed over the edited text, so a load can only fail because of what
        // the JSON says, never because of a stale digest.
        WriteWithDigest(QByteArray::fromStdString(text));
        return LoadTemplate(Path(), record);
    }

    QTemporaryDir dir;
    tTempletParam full;
    std::string fullJson;
};

} // namespace

TEST_F(TemplateFileTest, SavedFileIsTheDigestThenTheSpacedJsonWithoutLineEnd)
{
    ASSERT_TRUE(SaveTemplate(Path(), full));
    const QByteArray bytes = Read(Path());
    const QByteArray json = QByteArray::fromStdString(ExpectedJson(full));
    // The first 32 bytes are the digest and the rest must equal the independently built JSON
    // exactly.
    EXPECT_EQ(bytes.mid(32).toStdString(), json.toStdString());
    EXPECT_EQ(bytes.left(32), DigestOf(json));
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(bytes.left(32))).hasMatch());
    // No line end follows the text, since a trailing newline would be part of the bytes the digest
    // covers.
    EXPECT_FALSE(bytes.endsWith('\n'));
    EXPECT_TRUE(bytes.contains(R"("m_strNTPDomain": "ntp.example\/pool")"));
    // The whole file has to stay under 8192 bytes, the amount of text the loader reads.
    EXPECT_LT(bytes.size(), 8192);
}

TEST_F(TemplateFileTest, RoundTripGivesBackEveryCarriedFieldAndZeroForTheRest)
{
    tTempletParam withUncarried;
    Fill(withUncarried, true);
    // The saved record carries values in the fields the file leaves out. Loading into a zeroed
    // record and comparing with full shows that those values were neither written nor invented on
    // load.
    ASSERT_TRUE(SaveTemplate(Path(), withUncarried));
    tTempletParam loaded;
    Zero(loaded);
    ASSERT_TRUE(LoadTemplate(Path(), loaded));
    EXPECT_EQ(std::memcmp(&loaded, &full, sizeof loaded), 0);
    EXPECT_STREQ(loaded.tChannelParam.tOSDParam.m_cOSDText, full.tChannelParam.tOSDParam.m_cOSDText);
    EXPECT_STREQ(loaded.tComParam.m_strNTPDomain, "ntp.example/pool");
    EXPECT_EQ(loaded.tProParam.m_strVideoParam.m_u16Brightness, 65535);
}

TEST_F(TemplateFileTest, AnyChangedByteOfDigestOrTextFailsToLoad)
{
    ASSERT_TRUE(SaveTemplate(Path("good.json"), full));
    const QByteArray good = Read(Path("good.json"));
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // Flipping the lowest bit keeps most digest characters valid hex, for example '0' becomes
        // '1' and 'a' becomes '`', so the file is refused for a digest that no longer matches and
        // not just for a bad character.
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        // A fresh file each time: replacing one by truncation makes the
        // file system flush, which is slow.
        const QString path = dir.filePath(QStringLiteral("bad%1.json").arg(i));
        WriteBytes(path, bad);
        tTempletParam record;
        // The streamed index names the failing byte when a change goes unnoticed.
        ASSERT_FALSE(LoadTemplate(path, record)) << "byte " << i;
        QFile::remove(path);
    }
}

TEST_F(TemplateFileTest, UpperCaseDigestFailsToLoad)
{
    ASSERT_TRUE(SaveTemplate(Path("good.json"), full));
    const QByteArray good = Read(Path("good.json"));
    // A digest made only of digits would be unchanged by toUpper, and then the test would prove
    // nothing.
    ASSERT_NE(good.left(32).toUpper(), good.left(32)) << "a digest without letters";
    WriteBytes(Path(), good.left(32).toUpper() + good.mid(32));
    tTempletParam record;
    // The digest comparison is case-sensitive, so uppercase hex of the right digest still fails.
    EXPECT_FALSE(LoadTemplate(Path(), record));
}

TEST_F(TemplateFileTest, ShortEmptyMissingAndTextlessFilesFailToLoad)
{
    const QByteArray json = QByteArray::fromStdString(fullJson);
    // The NUL case ends the text right after the digest, so the digest is checked against empty
    // text and fails. The digest-of-nothing case matches empty text but still fails, because empty
    // text is not a JSON object.
    const std::pair<const char*, QByteArray> cases[] = {
        {"only the digest", DigestOf(json)},
        {"shorter than a digest", DigestOf(json).left(20)},
        {"empty", QByteArray()},
        {"NUL right after the digest", DigestOf(json) + QByteArray(1, '\0') + json},
        {"digest of nothing", DigestOf(QByteArray())},
    };
    for (const auto& [name, bytes] : cases) {
        WriteBytes(Path(), bytes);
        tTempletParam record;
        EXPECT_FALSE(LoadTemplate(Path(), record)) << name;
    }
    tTempletParam record;
    EXPECT_FALSE(LoadTemplate(Path("missing.json"), record));
    EXPECT_FALSE(LoadTemplate(QString(), record));
    // The path of a folder exists but cannot be read as a file, so the load fails.
    EXPECT_FALSE(LoadTemplate(dir.path(), record)); // a folder
}

TEST_F(TemplateFileTest, ReformattedJsonWithAFreshDigestLoads)
{
    // The plain form has no spaces and the pretty form uses tabs and newlines. Both must load once
    // the digest covers their exact bytes.
    for (int flags : {JSON_C_TO_STRING_PLAIN, JSON_C_TO_STRING_PRETTY | JSON_C_TO_STRING_PRETTY_TAB}) {
        json_object* root = json_tokener_parse(fullJson.c_str());
        const QByteArray text(json_object_to_json_string_ext(root, flags));
        json_object_put(root);
        // This makes sure the reformatting really changed the text, so the digest is not the
        // saver's own one.
        ASSERT_NE(text.toStdString(), fullJson);
        ASSERT_LT(text.size(), kTemplateTextLimit);
        WriteWithDigest(text);
        tTempletParam record;
        Zero(record);
        ASSERT_TRUE(LoadTemplate(Path(), record)) << flags;
        EXPECT_EQ(std::memcmp(&record, &full, sizeof record), 0) << flags;
    }
}

TEST_F(TemplateFileTest, TextEndsAtTheFirstNulByte)
{
    const QByteArray json = QByteArray::fromStdString(fullJson);
    // The digest covers only the bytes before the first NUL, and everything after it is ignored.
    WriteBytes(Path(), DigestOf(json) + json + QByteArray(1, '\0') + "trailing bytes");
    tTempletParam record;
    Zero(record);
    ASSERT_TRUE(LoadTemplate(Path(), record));
    EXPECT_EQ(std::memcmp(&record, &full, sizeof record), 0);
}

TEST_F(TemplateFileTest, LoaderReadsAtMost8192BytesOfText)
{
    QByteArray text = QByteArray::fromStdString(fullJson);
    ASSERT_LT(text.size(), kTemplateTextLimit);
    // Spaces pad the text to exactly kTemplateTextLimit bytes. JSON accepts trailing whitespace,
    // so the padded text still parses.
    text += QByteArray(kTemplateTextLimit - text.size(), ' ');
    const QByteArray beyond = "{ \"beyond\": 1 }";
    WriteBytes(Path(), DigestOf(text) + text + beyond);
    tTempletParam record;
    // The digest of the first kTemplateTextLimit bytes matches, and the appended object is never
    // read, so the load succeeds.
    EXPECT_TRUE(LoadTemplate(Path(), record));
    WriteBytes(Path(), DigestOf(text + beyond) + text + beyond);
    // A digest that also covers the bytes beyond the limit cannot match what the loader reads, so
    // the load fails.
    EXPECT_FALSE(LoadTemplate(Path(), record));
}

TEST_F(TemplateFileTest, TextThatIsNotAJsonObjectFailsToLoad)
{
    for (const char* text : {"not json", "[ 1, 2 ]", "{ \"tChannelParam\": ", "17"}) {
        // The const char* becomes a QByteArray, and the text gets a correct digest, so only the
        // parse decides the result.
        WriteWithDigest(text);
        tTempletParam record;
        EXPECT_FALSE(LoadTemplate(Path(), record)) << text;
        // JsonToTemplate is checked directly too, which shows that the file reader adds no parsing
        // of its own.
        EXPECT_FALSE(JsonToTemplate(text, record)) << text;
    }
}

TEST_F(TemplateFileTest, EveryRequiredObjectMustBePresent)
{
    const std::vector<std::vector<const char*>> required = {
        {"tChannelParam"},
        {"tChannelParam", "tOSDParam"},
        {"tChannelParam", "tRecordParam"},
        {"tChannelParam", "tVideoParam"},
        {"tProParam"},
        {"tProParam", "m_strVideoParam"},
        {"tProParam", "m_strVideoParam", "strctTempletTime"},
        {"tProParam", "m_tColor2GrayParam"},
        {"tComParam"},
    };
    for (const auto& path : required) {
        for (bool replaceByNumber : {false, true}) {
            tTempletParam record;
            EXPECT_FALSE(LoadEdited(
                [&](json_object* root) {
                    // The walk stops one key short of the end, so parent is the object that holds
                    // the section being removed or replaced.
                    json_object* parent = root;
                    for (std::size_t i = 0; i + 1 < path.size(); ++i)
                        parent = json_object_object_get(parent, path[i]);
                    // A number in place of an object must fail just as a missing section does.
                    if (replaceByNumber)
                        json_object_object_add(parent, path.back(), json_object_new_int(5));
                    else
                        json_object_object_del(parent, path.back());
                },
                record))
                << path.back() << (replaceByNumber ? " as a number" : " missing");
        }
    }
}

TEST_F(TemplateFileTest, MissingVideoSectionFailsAfterOsdAndRecordingWereStored)
{
    tTempletParam record;
    Zero(record);
    EXPECT_FALSE(LoadEdited(
        [](json_object* root) { json_object_object_del(At(root, {"tChannelParam"}), "tVideoParam"); }, record));
    // The load stops at the missing video section, but the OSD and recording values were already
    // written into the record and stay there.
    EXPECT_STREQ(record.tChannelParam.tOSDParam.m_cOSDText, full.tChannelParam.tOSDParam.m_cOSDText);
    EXPECT_EQ(record.tChannelParam.tRecordParam.tRecordTime[6][3].m_iStopMin,
              full.tChannelParam.tRecordParam.tRecordTime[6][3].m_iStopMin);
    // The video section stays zero because it was never read.
    EXPECT_EQ(record.tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate, 0);
    // tProParam is never reached, so its flag keeps the zero from Zero.
    EXPECT_FALSE(record.tProParam.m_blSave);
}

TEST_F(TemplateFileTest, StreamsAndScheduleAreOptional)
{
    tTempletParam record;
    Zero(record);
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            // With no tStreamParam array and a tRecordTime that is a string, both are skipped
            // without failing the load.
            json_object_object_del(At(root, {"tChannelParam", "tVideoParam"}), "tStreamParam");
            json_object_object_add(At(root, {"tChannelParam", "tRecordParam"}), "tRecordTime",
                                   json_object_new_string("not an array"));
        },
        record));
    for (const auto& stream : record.tChannelParam.tVideoParam.tStreamParam)
        EXPECT_EQ(stream.m_iBitRate, 0);
    // The schedule keeps the zero it started with, while the scalar fields beside it, such as
    // m_iWeek, still load.
    EXPECT_EQ(record.tChannelParam.tRecordParam.tRecordTime[2][1].m_iStartMin, 0);
    EXPECT_EQ(record.tChannelParam.tRecordParam.m_iWeek, full.tChannelParam.tRecordParam.m_iWeek);
    EXPECT_EQ(record.tComParam.m_iNTPPort, 123);
}

TEST_F(TemplateFileTest, DayEntryThatIsNotAnArrayLeavesItsDayUnchanged)
{
    tTempletParam record;
    Zero(record);
    // This 77 marks a value that must survive, because the loader skips a day whose entry is not
    // an array.
    record.tChannelParam.tRecordParam.tRecordTime[1][2].m_iStopHour = 77;
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            json_object* days = At(root, {"tChannelParam", "tRecordParam", "tRecordTime"});
            // Putting an object at index 1 replaces day 1's array, and json-c releases the old
            // entry.
            json_object_array_put_idx(days, 1, json_object_new_object());
        },
        record));
    EXPECT_EQ(record.tChannelParam.tRecordParam.tRecordTime[1][2].m_iStopHour, 77);
    // Day 2 still loads, so skipping one day does not stop the rest of the schedule.
    EXPECT_EQ(record.tChannelParam.tRecordParam.tRecordTime[2][2].m_iStopHour,
              full.tChannelParam.tRecordParam.tRecordTime[2][2].m_iStopHour);
}

TEST_F(TemplateFileTest, AbsentKeysReadAsMinusOneOrKeepTheText)
{
    tTempletParam record;
    Zero(record);
    std::strcpy(record.tChannelParam.tOSDParam.m_cOSDText, "kept");
    std::strcpy(record.tComParam.m_strNTPDomain, "kept.example");
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            json_object_object_del(At(root, {"tChannelParam", "tVideoParam"}), "m_blSave");
            json_object_object_del(At(root, {"tChannelParam", "tOSDParam"}), "m_cOSDText");
            json_object_object_del(At(root, {"tChannelParam", "tOSDParam"}), "m_iDateMode");
            json_object* streams = At(root, {"tChannelParam", "tVideoParam", "tStreamParam"});
            json_object_object_del(json_object_array_get_idx(streams, 3), "m_iBitRate");
            json_object_object_del(At(root, {"tProParam", "m_strVideoParam"}), "m_u16Hue");
            json_object_object_del(At(root, {"tProParam", "m_strVideoParam", "strctTempletTime"}), "iStopMin");
            json_object_object_del(At(root, {"tComParam"}), "m_strNTPDomain");
            json_object_object_del(At(root, {"tComParam"}), "m_iSize");
        },
        record));
    // An absent integer reads as -1, and a flag is true for any non-zero value, so an absent
    // m_blSave becomes true.
    EXPECT_TRUE(record.tChannelParam.tVideoParam.m_blSave); // was 0 in the file's source
    // An absent string leaves its buffer as it was before the load.
    EXPECT_STREQ(record.tChannelParam.tOSDParam.m_cOSDText, "kept");
    EXPECT_EQ(record.tChannelParam.tOSDParam.m_iDateMode, -1);
    // Only the stream whose key was removed gets -1. Its neighbours load normally.
    EXPECT_EQ(record.tChannelParam.tVideoParam.tStreamParam[3].m_iBitRate, -1);
    EXPECT_EQ(record.tChannelParam.tVideoParam.tStreamParam[2].m_iBitRate,
              full.tChannelParam.tVideoParam.tStreamParam[2].m_iBitRate);
    // An absent u16 also reads as -1, and keeping its low 16 bits gives 65535.
    EXPECT_EQ(record.tProParam.m_strVideoParam.m_u16Hue, 65535);
    EXPECT_EQ(record.tProParam.m_strVideoParam.strctTempletTime.iStopMin, 65535);
    EXPECT_STREQ(record.tComParam.m_strNTPDomain, "kept.example");
    // m_iSize is a carried field of tComParam, so it follows the same -1 rule.
    EXPECT_EQ(record.tComParam.m_iSize, -1);
}

TEST_F(TemplateFileTest, FlagsAreTrueForAnyNonZeroValueAndU16KeepsTheLowBits)
{
    tTempletParam record;
    Zero(record);
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            // -7 is non-zero, so the flag becomes true, while 0 gives false.
            json_object_object_add(At(root, {"tComParam"}), "m_blSave", json_object_new_int(-7));
            json_object_object_add(At(root, {"tChannelParam", "tOSDParam"}), "m_blSave", json_object_new_int(0));
            // 0x12345 keeps its low 16 bits, 0x2345, and -2 wraps to 65534.
            json_object_object_add(At(root, {"tProParam", "m_strVideoParam"}), "m_u16Contrast",
                                   json_object_new_int(0x12345));
            json_object_object_add(At(root, {"tProParam", "m_strVideoParam"}), "m_u16Saturation",
                                   json_object_new_int(-2));
        },
        record));
    EXPECT_TRUE(record.tComParam.m_blSave);
    EXPECT_FALSE(record.tChannelParam.tOSDParam.m_blSave);
    EXPECT_EQ(record.tProParam.m_strVideoParam.m_u16Contrast, 0x2345);
    EXPECT_EQ(record.tProParam.m_strVideoParam.m_u16Saturation, 65534);
}

TEST_F(TemplateFileTest, ValuesOfTheWrongTypeCountAsAbsent)
{
    tTempletParam record;
    Zero(record);
    // This "-" must survive, because a number in a string field counts as absent and so leaves the
    // buffer untouched.
    std::strcpy(record.tChannelParam.tOSDParam.m_cSeparate, "-");
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            json_object* osd = At(root, {"tChannelParam", "tOSDParam"});
            json_object_object_add(osd, "m_iChannelEnable", json_object_new_string("1"));
            // A double, even 1.0, is not an integer, so it reads as -1, and so do a string, a
            // boolean and a JSON null.
            json_object_object_add(osd, "m_iDateEnable", json_object_new_double(1.0));
            json_object_object_add(osd, "m_iWeekEnable", json_object_new_boolean(1));
            json_object_object_add(osd, "m_iTimeMode", nullptr);
            json_object_object_add(osd, "m_cSeparate", json_object_new_int(5));
            // 2^40 does not fit a 32-bit int, and the plain loader clamps it to INT32_MAX instead
            // of refusing it.
            json_object_object_add(At(root, {"tComParam"}), "m_iNTPPort", json_object_new_int64(1LL << 40));
        },
        record));
    const tOSDParam& osd = record.tChannelParam.tOSDParam;
    EXPECT_EQ(osd.m_iChannelEnable, -1);
    EXPECT_EQ(osd.m_iDateEnable, -1);
    EXPECT_EQ(osd.m_iWeekEnable, -1);
    EXPECT_EQ(osd.m_iTimeMode, -1);
    EXPECT_STREQ(osd.m_cSeparate, "-");
    EXPECT_EQ(record.tComParam.m_iNTPPort, INT32_MAX); // saturates
}

TEST_F(TemplateFileTest, OversizeArraysFillOnlyTheRecordsEntries)
{
    tTempletParam record;
    Zero(record);
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            json_object* streams = At(root, {"tChannelParam", "tVideoParam", "tStreamParam"});
            json_object* extraStream = json_object_new_object();
            json_object_object_add(extraStream, "m_iBitRate", json_object_new_int(999));
            // A fifth stream object is added, and the loader must ignore it because the record has
            // room for only its own streams.
            json_object_array_add(streams, extraStream);
            json_object* days = At(root, {"tChannelParam", "tRecordParam", "tRecordTime"});
            for (std::size_t day = 0; day < 7; ++day) {
                json_object* segment = json_object_new_object();
                json_object_object_add(segment, "m_iStartHour", json_object_new_int(55));
                // Each existing day gets one extra segment beyond what the record holds.
                json_object_array_add(json_object_array_get_idx(days, day), segment);
            }
            // json_object_get adds a reference, so the day-0 array can sit in the tree twice and
            // still be released only once by json_object_put.
            json_object_array_add(days, json_object_get(json_object_array_get_idx(days, 0)));
        },
        record));
    tTempletParam expected = full;
    // None of the extra entries lands anywhere, so the record equals full byte for byte.
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

TEST_F(TemplateFileTest, LongTextsAreCutToTheirBuffersWithTerminators)
{
    tTempletParam record;
    Zero(record);
    ASSERT_TRUE(LoadEdited(
        [](json_object* root) {
            json_object* osd = At(root, {"tChannelParam", "tOSDParam"});
            json_object_object_add(osd, "m_cOSDText", json_object_new_string(std::string(200, 'o').c_str()));
            json_object_object_add(osd, "m_cSeparate", json_object_new_string("abcdef"));
            json_object_object_add(At(root, {"tComParam"}), "m_strNTPDomain",
                                   json_object_new_string(std::string(40, 'n').c_str()));
        },
        record));
    // 200 bytes are cut to 127, which leaves room for the terminator in the 128-byte buffer this
    // test assumes.
    EXPECT_EQ(std::string(record.tChannelParam.tOSDParam.m_cOSDText), std::string(127, 'o'));
    // "abcdef" becomes "abc", three bytes plus a terminator.
    EXPECT_STREQ(record.tChannelParam.tOSDParam.m_cSeparate, "abc");
    EXPECT_EQ(std::string(record.tComParam.m_strNTPDomain), std::string(31, 'n'));
    // 40 bytes are cut to 31, and the 32nd byte of the buffer holds the terminator.
    EXPECT_EQ(record.tComParam.m_strNTPDomain[31], '\0');
}

TEST_F(TemplateFileTest, CuttingNeverSplitsAUtf8Character)
{
    tTempletParam record;
    Zero(record);
    // Keeping 127 bytes would take only the first byte of the final 2-byte character, so the whole
    // character is dropped and 126 bytes remain.
    const std::string osdText = std::string(126, 'o') + "\xc3\xa9";           // 128 bytes, the last character 2
    // At most 31 bytes fit, which would cut through the 3-byte character at 29..31, so it is
    // dropped along with everything after it and 29 bytes remain.
    const std::string server = std::string(29, 'n') + "\xe4\xb8\x9c" + "xyz"; // a 3-byte character at 29..31
    ASSERT_TRUE(LoadEdited(
        [&](json_object* root) {
            json_object_object_add(At(root, {"tChannelParam", "tOSDParam"}), "m_cOSDText",
                                   json_object_new_string(osdText.c_str()));
            json_object_object_add(At(root, {"tComParam"}), "m_strNTPDomain", json_object_new_string(server.c_str()));
        },
        record));
    EXPECT_EQ(std::string(record.tChannelParam.tOSDParam.m_cOSDText), std::string(126, 'o'));
    EXPECT_EQ(std::string(record.tComParam.m_strNTPDomain), std::string(29, 'n'));
}

TEST_F(TemplateFileTest, TextBuffersWithoutTerminatorAreSavedBounded)
{
    // The four bytes fill m_cSeparate with no terminator, and the NTP buffer is filled to its end
    // with 'n'.
    std::memcpy(full.tChannelParam.tOSDParam.m_cSeparate, "abcd", 4);
    std::memset(full.tComParam.m_strNTPDomain, 'n', sizeof full.tComParam.m_strNTPDomain);
    std::string text;
    ASSERT_TRUE(TemplateToJson(full, text));
    // The saver stops at the end of each buffer, so the text holds exactly the buffer's bytes. The
    // closing " }" shows nothing was read past it.
    EXPECT_NE(text.find(R"("m_cSeparate": "abcd" })"), std::string::npos);
    EXPECT_NE(text.find("\"m_strNTPDomain\": \"" + std::string(32, 'n') + "\" }"), std::string::npos);
}

TEST_F(TemplateFileTest, SlashesAreEscapedAndComeBack)
{
    tTempletParam record;
    Zero(record);
    std::strcpy(record.tChannelParam.tOSDParam.m_cOSDText, "a/b//c");
    ASSERT_TRUE(SaveTemplate(Path(), record));
    // Every slash is written as \/ in the file and comes back as a plain slash on load.
    EXPECT_TRUE(Read(Path()).contains(R"("m_cOSDText": "a\/b\/\/c")"));
    tTempletParam loaded;
    Zero(loaded);
    ASSERT_TRUE(LoadTemplate(Path(), loaded));
    EXPECT_STREQ(loaded.tChannelParam.tOSDParam.m_cOSDText, "a/b//c");
}

TEST_F(TemplateFileTest, SavingNeedsAPathInAnExistingFolder)
{
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(SaveTemplate(dir.filePath("no/such/folder/t.json"), full));
    // The failed save creates none of the missing folders.
    EXPECT_FALSE(QFile::exists(dir.filePath("no")));
    EXPECT_FALSE(SaveTemplate(QString(), full));
}

TEST_F(TemplateFileTest, SavingReplacesAnExistingFileWhole)
{
    // The old file is longer than the new one, so any bytes left over from it would show up in the
    // size check.
    WriteBytes(Path(), QByteArray(9000, 'x'));
    ASSERT_TRUE(SaveTemplate(Path(), full));
    // The file is truncated, so its size is the 32 digest bytes plus the JSON text and nothing
    // else.
    EXPECT_EQ(Read(Path()).size(), 32 + static_cast<qsizetype>(fullJson.size()));
}

// A template about to be sent to devices: a value outside its field's range
// refuses the whole file and names the field; -1 ("not given") and every
// value of a sane template pass.
TEST_F(TemplateFileTest, CheckedLoadRefusesAValueOutOfItsFieldsRangeNamingTheField)
{
    // Each Case changes one key of a sane document and says whether the checked load must refuse
    // it and which field name it must report.
    struct Case {
        std::vector<const char*> object; // path of the object holding the key
        int stream;                      // index into tStreamParam, or -1
        const char* key;
        // A factory is used because json_object_object_add takes over the object it is given, so
        // each run needs a fresh value.
        std::function<json_object*()> value;
        const char* refused; // the field named, or null: loads
    };
    // The int64 factory allows values beyond the 32-bit range, such as 2^40.
    const auto number = [](std::int64_t n) { return [n] { return json_object_new_int64(n); }; };
    const std::vector<const char*> stream = {"tChannelParam", "tVideoParam"};
    const Case cases[] = {
        {stream, 0, "m_iBitRate", number(INT32_MAX), "tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate"},
        {stream, 2, "m_iVideoSize", number(INT32_MAX), "tChannelParam.tVideoParam.tStreamParam[2].m_iVideoSize"},
        {stream, 1, "m_iFrameRate", [] { return json_object_new_double(25.5); },
         "tChannelParam.tVideoParam.tStreamParam[1].m_iFrameRate"},
        {stream, 0, "m_iFrameRate", number(61), "tChannelParam.tVideoParam.tStreamParam[0].m_iFrameRate"},
        {stream, 0, "m_iFrameRate", number(60), nullptr},
        {stream, 0, "m_iBitRate", number(-1), nullptr},
        {stream, 0, "m_iBitRate", number(-2), "tChannelParam.tVideoParam.tStreamParam[0].m_iBitRate"},
        {{"tComParam"}, -1, "m_iNTPPort", number(65536), "tComParam.m_iNTPPort"},
        {{"tComParam"}, -1, "m_iNTPPort", number(1LL << 40), "tComParam.m_iNTPPort"},
        {{"tComParam"}, -1, "m_blSave", number(1LL << 40), "tComParam.m_blSave"},
        {{"tProParam", "m_strVideoParam"},
         -1,
         "m_u16Contrast",
         number(0x12345),
         "tProParam.m_strVideoParam.m_u16Contrast"},
        {{"tChannelParam", "tOSDParam"},
         -1,
         "m_iDateEnable",
         [] { return json_object_new_string("1"); },
         "tChannelParam.tOSDParam.m_iDateEnable"},
    };
    std::string sane;
    // The base is a sample template that must pass every check, since the -1 and 60 cases expect
    // it to load.
    ASSERT_TRUE(TemplateToJson(TemplateSamples::FullTemplate(), sane));
    for (const Case& c : cases) {
        json_object* root = json_tokener_parse(sane.c_str());
        // An empty path starts the walk at the root.
        json_object* parent = At(root, {});
        for (const char* key : c.object)
            parent = json_object_object_get(parent, key);
        // For stream cases, parent becomes the chosen entry of the tStreamParam array.
        if (c.stream >= 0)
            parent = json_object_array_get_idx(json_object_object_get(parent, "tStreamParam"), c.stream);
        json_object_object_add(parent, c.key, c.value());
        const std::string text = json_object_to_json_string(root);
        json_object_put(root);
        // WriteDigestFile puts the digest in front of the text, so the range check is the only
        // thing that can refuse the file.
        ASSERT_TRUE(WriteDigestFile(Path(), text));
        tTempletParam record;
        Zero(record);
        std::string field;
        const TemplateLoad load = LoadCheckedTemplate(Path(), record, field);
        if (c.refused) {
            EXPECT_EQ(load, TemplateLoad::OutOfRange) << c.key;
            EXPECT_EQ(field, c.refused);
        } else {
            EXPECT_EQ(load, TemplateLoad::Loaded) << c.key;
            // A successful load leaves the field name empty.
            EXPECT_EQ(field, "");
        }
    }
    std::string field;
    tTempletParam record;
    // A missing file gives Unusable, which is kept apart from OutOfRange.
    EXPECT_EQ(LoadCheckedTemplate(Path("missing.json"), record, field), TemplateLoad::Unusable);
}

TEST(JsonFields, GettersReadTheirTypeOnly)
{
    json_object* object = json_tokener_parse(R"({ "i": -4, "s": "text", "d": 2.5, "n": null, "b": true })");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(json_object_get_field_int(object, "i", 9), -4);
    // The int getter returns the caller's default for strings, doubles, nulls, booleans and absent
    // keys, and reads only JSON integers.
    EXPECT_EQ(json_object_get_field_int(object, "s", 9), 9);
    EXPECT_EQ(json_object_get_field_int(object, "d", 9), 9);
    EXPECT_EQ(json_object_get_field_int(object, "n", 9), 9);
    EXPECT_EQ(json_object_get_field_int(object, "b", 9), 9);
    EXPECT_EQ(json_object_get_field_int(object, "absent", 9), 9);
    EXPECT_STREQ(json_object_get_field_string(object, "s"), "text");
    // The string getter returns null for a key that is not a string or is absent.
    EXPECT_EQ(json_object_get_field_string(object, "i"), nullptr);
    EXPECT_EQ(json_object_get_field_string(object, "absent"), nullptr);
    // With a null object, the int getter returns its default.
    EXPECT_EQ(json_object_get_field_int(nullptr, "i", 3), 3);
    // A value that is not an object has no fields, so the string getter returns null.
    EXPECT_EQ(json_object_get_field_string(json_object_object_get(object, "i"), "x"), nullptr);
    json_object_put(object);
}
