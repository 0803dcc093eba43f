/*
 * Turns a template record into JSON text and back, and keeps that text in a file whose first 32
 * bytes are the MD5 hex digest of the rest. On saving, nested builders create json-c objects
 * section by section. TemplateToJson joins the channel, camera and common sections, plus a
 * settings section when one is given, and WriteDigestFile writes digest and text through a
 * QSaveFile. On loading, ReadDigestFile checks the digest, and JsonToTemplate stores the values
 * back through the same field tables, so both directions share one set of keys.
 * LoadCheckedTemplate runs a range check on the text before any value reaches the record.
 */
#include "batch/TemplateFile.h"

#include "batch/JsonFields.h"
#include "batch/TemplateRanges.h"
#include "common/Md5Hex.h"
#include "net/TextCopy.h"

#include <QFile>
#include <QSaveFile>

#include <json-c/json.h>

#include <cstring>
#include <memory>

namespace {

// A key of the document and the record member it carries. One table serves
// the saver and the loader, so both use the same keys in the same order.
template <class Record, class Member> struct Field {
    const char* key;
    Member Record::*member;
};

// ReadFields is overloaded on these two aliases, so a table's member type picks ReadInt or ReadU16
// when the table is read back.
template <class Record> using IntField = Field<Record, std::int32_t>;
template <class Record> using U16Field = Field<Record, std::uint16_t>;

// Each key string equals the member's name. Editing a key changes the file format for both the
// saver and the loader.
constexpr IntField<tOSDParam> kOsdInts[] = {
    {"m_iChannelEnable", &tOSDParam::m_iChannelEnable}, {"m_iDateEnable", &tOSDParam::m_iDateEnable},
    {"m_iDateMode", &tOSDParam::m_iDateMode},           {"m_iTimeMode", &tOSDParam::m_iTimeMode},
    {"m_iWeekEnable", &tOSDParam::m_iWeekEnable},
};

constexpr IntField<tStreamParam> kStreamInts[] = {
    {"m_iBitRate", &tStreamParam::m_iBitRate},       {"m_iBitStreamType", &tStreamParam::m_iBitStreamType},
    {"m_iFrameRate", &tStreamParam::m_iFrameRate},   {"m_iIiFrameRate", &tStreamParam::m_iIiFrameRate},
    {"m_iNPMode", &tStreamParam::m_iNPMode},         {"m_iPreferMode", &tStreamParam::m_iPreferMode},
    {"m_iStreamType", &tStreamParam::m_iStreamType}, {"m_iVideoQuality", &tStreamParam::m_iVideoQuality},
    {"m_iVideoSize", &tStreamParam::m_iVideoSize},
};

constexpr IntField<tRecordParam> kRecordInts[] = {
    {"m_iRecordiAlarmState", &tRecordParam::m_iRecordiAlarmState},
    {"m_iRecordiTimerState", &tRecordParam::m_iRecordiTimerState},
    {"m_iRecordiManualState", &tRecordParam::m_iRecordiManualState},
    {"m_iRecordStatus", &tRecordParam::m_iRecordStatus},
    {"m_iWeek", &tRecordParam::m_iWeek},
};

constexpr IntField<tRecordTime> kSegmentInts[] = {
    {"m_iStartHour", &tRecordTime::m_iStartHour},       {"m_iStartMin", &tRecordTime::m_iStartMin},
    {"m_iStopHour", &tRecordTime::m_iStopHour},         {"m_iStopMin", &tRecordTime::m_iStopMin},
    {"m_iRecordEnable", &tRecordTime::m_iRecordEnable},
};

constexpr U16Field<tCameraVideoParam> kPictureU16s[] = {
    {"m_u16Brightness", &tCameraVideoParam::m_u16Brightness},
    {"m_u16Contrast", &tCameraVideoParam::m_u16Contrast},
    {"m_u16Hue", &tCameraVideoParam::m_u16Hue},
    {"m_u16Saturation", &tCameraVideoParam::m_u16Saturation},
};

// These members are uint16 but are saved as JSON ints by AddInt through promotion; on loading they
// come back through ReadU16's 16-bit mask.
constexpr U16Field<tTempletTime> kTempletTimeU16s[] = {
    {"iRecordMode", &tTempletTime::iRecordMode}, {"iStartHour", &tTempletTime::iStartHour},
    {"iStartMin", &tTempletTime::iStartMin},     {"iStopHour", &tTempletTime::iStopHour},
    {"iStopMin", &tTempletTime::iStopMin},
};

constexpr IntField<tColor2GrayParam> kColor2GrayInts[] = {
    {"m_iColor2Gray", &tColor2GrayParam::m_iColor2Gray}, {"m_iColorDelay", &tColor2GrayParam::m_iColorDelay},
    {"m_iDayRange", &tColor2GrayParam::m_iDayRange},     {"m_iGrayDelay", &tColor2GrayParam::m_iGrayDelay},
    {"m_iNightRange", &tColor2GrayParam::m_iNightRange}, {"m_isize", &tColor2GrayParam::m_isize},
    {"m_iTimeRange", &tColor2GrayParam::m_iTimeRange},
};

// On saving, these keys follow the two nested objects. On loading, they are read last, from the
// camera object itself.
constexpr IntField<tProParam> kCameraInts[] = {
    {"m_iDayAndNightMode", &tProParam::m_iDayAndNightMode},
    {"m_iDayAndNightModeSensitivity", &tProParam::m_iDayAndNightModeSensitivity},
    {"m_iExposureMode", &tProParam::m_iExposureMode},
    {"m_iGainParam1", &tProParam::m_iGainParam1},
    {"m_iAutoEnableGain", &tProParam::m_iAutoEnableGain},
    {"m_iGainParam2", &tProParam::m_iGainParam2},
    {"m_iDstLiuminParam2", &tProParam::m_iDstLiuminParam2},
    {"m_iDstLiumin", &tProParam::m_iDstLiumin},
    {"m_iAutoExposure", &tProParam::m_iAutoExposure},
    {"m_iUpdateDevType", &tProParam::m_iUpdateDevType},
};

constexpr IntField<tComParam> kNtpInts[] = {
    {"m_iNTPPort", &tComParam::m_iNTPPort},
    {"m_iNTPInterval", &tComParam::m_iNTPInterval},
};

// ReadFlag, ReadInt and ReadU16 pass this to json_object_get_field_int. Whenever that fallback
// comes back, a flag reads as true (-1 != 0) and a uint16 reads as 0xFFFF, that is 65535.
constexpr int kAbsentInt = -1;

// ---- Saving -------------------------------------------------------------

// Adds a value that may be null (its creation failed); false when the value
// could not be added, in which case it is released.
bool Add(json_object* object, const char* key, json_object* value)
{
    // A null object means an earlier json_object_new_object failed. The value is still released,
    // so nothing built for a missing parent leaks, and callers never free a value they passed in.
    if (object && value && json_object_object_add(object, key, value) == 0)
        return true;
    json_object_put(value);
    return false;
}

// The same ownership rule as Add, for arrays: the value is either held by the array or released
// here.
bool Append(json_object* array, json_object* value)
{
    if (array && value && json_object_array_add(array, value) == 0)
        return true;
    json_object_put(value);
    return false;
}

bool AddInt(json_object* object, const char* key, int value)
{
    return Add(object, key, json_object_new_int(value));
}

bool AddFlag(json_object* object, const char* key, bool flag)
{
    return AddInt(object, key, flag ? 1 : 0);
}

template <std::size_t N> bool AddText(json_object* object, const char* key, const char (&text)[N])
{
    // The length is given explicitly and comes from BoundedLength over the N bytes of the array,
    // so json-c is not asked to find a terminator itself.
    return Add(object, key, json_object_new_string_len(text, static_cast<int>(BoundedLength(text, N))));
}

template <class Record, class Member, std::size_t N>
bool AddFields(json_object* object, const Record& record, const Field<Record, Member> (&fields)[N])
{
    // The loop stops at the first refused key. The object then holds only the keys before it, and
    // the caller's Finish releases them.
    for (const auto& field : fields) {
        if (!AddInt(object, field.key, record.*field.member))
            return false;
    }
    return true;
}

// The object when everything was added, else null (and the object released).
json_object* Finish(json_object* object, bool complete)
{
    if (complete)
        return object;
    // Releasing the object also releases every child already added to it. A half-built section
    // therefore vanishes as a whole.
    json_object_put(object);
    return nullptr;
}

json_object* OsdToJson(const tOSDParam& osd)
{
    json_object* object = json_object_new_object();
    // The && chain fixes the key order in the object and skips the remaining adds after the first
    // failure.
    const bool complete = AddFlag(object, "m_blSave", osd.m_blSave) && AddText(object, "m_cOSDText", osd.m_cOSDText) &&
                          AddFields(object, osd, kOsdInts) && AddText(object, "m_cSeparate", osd.m_cSeparate);
    return Finish(object, complete);
}

json_object* StreamToJson(const tStreamParam& stream)
{
    json_object* object = json_object_new_object();
    return Finish(object, AddFlag(object, "m_blSave", stream.m_blSave) && AddFields(object, stream, kStreamInts));
}

// Each builder creates its children only while everything so far succeeded,
// so a failure releases what exists and leaks nothing.
json_object* StreamsToJson(const tVideoParam& video)
{
    json_object* streams = json_object_new_array();
    bool complete = streams != nullptr;
    // There is one array entry per element of tStreamParam. ReadVideo later reads at most
    // kStreamCount entries back into the same positions.
    for (const auto& stream : video.tStreamParam)
        complete = complete && Append(streams, StreamToJson(stream));
    return Finish(streams, complete);
}

json_object* VideoToJson(const tVideoParam& video)
{
    json_object* object = json_object_new_object();
    // A null from StreamsToJson makes Add return false, so the video object is released as well.
    return Finish(object,
                  AddFlag(object, "m_blSave", video.m_blSave) && Add(object, "tStreamParam", StreamsToJson(video)));
}

json_object* SegmentToJson(const tRecordTime& segment)
{
    json_object* object = json_object_new_object();
    return Finish(object, AddFields(object, segment, kSegmentInts));
}

// ScheduleToJson nests these arrays: an array of days, each an array of segment objects. This is
// the shape ReadSchedule walks.
json_object* DayToJson(const tRecordTime (&day)[kSegmentsPerDay])
{
    json_object* segments = json_object_new_array();
    bool complete = segments != nullptr;
    for (const auto& segment : day)
        complete = complete && Append(segments, SegmentToJson(segment));
    return Finish(segments, complete);
}

json_object* ScheduleToJson(const tRecordParam& record)
{
    json_object* days = json_object_new_array();
    bool complete = days != nullptr;
    for (const auto& day : record.tRecordTime)
        complete = complete && Append(days, DayToJson(day));
    return Finish(days, complete);
}

json_object* RecordToJson(const tRecordParam& record)
{
    json_object* object = json_object_new_object();
    const bool complete = AddFlag(object, "m_blSave", record.m_blSave) && AddFields(object, record, kRecordInts) &&
                          Add(object, "tRecordTime", ScheduleToJson(record));
    return Finish(object, complete);
}

json_object* ChannelToJson(const tChannelParam& channel)
{
    json_object* object = json_object_new_object();
    // The saving order here is OSD, video, record, while ReadChannel looks them up as OSD, record,
    // video. Keys are found by name, so the difference does not matter.
    const bool complete = Add(object, "tOSDParam", OsdToJson(channel.tOSDParam)) &&
                          Add(object, "tVideoParam", VideoToJson(channel.tVideoParam)) &&
                          Add(object, "tRecordParam", RecordToJson(channel.tRecordParam));
    return Finish(object, complete);
}

json_object* TempletTimeToJson(const tTempletTime& time)
{
    json_object* object = json_object_new_object();
    return Finish(object, AddFields(object, time, kTempletTimeU16s));
}

json_object* PictureToJson(const tCameraVideoParam& picture)
{
    json_object* object = json_object_new_object();
    return Finish(object, AddFields(object, picture, kPictureU16s) &&
                              Add(object, "strctTempletTime", TempletTimeToJson(picture.strctTempletTime)));
}

json_object* Color2GrayToJson(const tColor2GrayParam& color)
{
    json_object* object = json_object_new_object();
    return Finish(object, AddFields(object, color, kColor2GrayInts));
}

json_object* CameraToJson(const tProParam& camera)
{
    json_object* object = json_object_new_object();
    const bool complete = AddFlag(object, "m_blSave", camera.m_blSave) &&
                          Add(object, "m_strVideoParam", PictureToJson(camera.m_strVideoParam)) &&
                          Add(object, "m_tColor2GrayParam", Color2GrayToJson(camera.m_tColor2GrayParam)) &&
                          AddFields(object, camera, kCameraInts);
    return Finish(object, complete);
}

json_object* CommonToJson(const tComParam& common)
{
    json_object* object = json_object_new_object();
    // m_iSize is stored as a plain value: it is written and read back like any other int, not
    // recomputed.
    const bool complete = AddInt(object, "m_iSize", common.m_iSize) && AddFlag(object, "m_blSave", common.m_blSave) &&
                          AddInt(object, "m_itiming", common.m_itiming) && AddFields(object, common, kNtpInts) &&
                          AddText(object, "m_strNTPDomain", common.m_strNTPDomain);
    return Finish(object, complete);
}

// ---- Loading ------------------------------------------------------------

// A required object: present and an object, else null.
json_object* GetObject(json_object* parent, const char* key)
{
    // json-c yields null when the parent is null or the key is absent. Such a null fails the
    // object type test, so a null parent simply passes through as null.
    json_object* value = json_object_object_get(parent, key);
    return json_object_is_type(value, json_type_object) ? value : nullptr;
}

// An optional array: present and an array, else null.
json_object* GetArray(json_object* parent, const char* key)
{
    json_object* value = json_object_object_get(parent, key);
    return json_object_is_type(value, json_type_array) ? value : nullptr;
}

bool ReadFlag(json_object* object, const char* key)
{
    // Any nonzero value counts as set, so 2 and -1 read as true as well as 1.
    return json_object_get_field_int(object, key, kAbsentInt) != 0;
}

void ReadInt(json_object* object, const char* key, std::int32_t& value)
{
    value = json_object_get_field_int(object, key, kAbsentInt);
}

void ReadU16(json_object* object, const char* key, std::uint16_t& value)
{
    // Only the low 16 bits are kept. For example, 70000 & 0xFFFF = 4464, and -1 becomes 65535.
    value = static_cast<std::uint16_t>(json_object_get_field_int(object, key, kAbsentInt) & 0xFFFF);
}

template <class Record, std::size_t N>
void ReadFields(json_object* object, Record& record, const IntField<Record> (&fields)[N])
{
    // Tables are read key by key, in the same order the saver wrote them.
    for (const auto& field : fields)
        ReadInt(object, field.key, record.*field.member);
}

template <class Record, std::size_t N>
void ReadFields(json_object* object, Record& record, const U16Field<Record> (&fields)[N])
{
    for (const auto& field : fields)
        ReadU16(object, field.key, record.*field.member);
}

// An absent key leaves the buffer as it is; a present one replaces it, cut
// to fit with its terminator.
template <std::size_t N> void ReadText(json_object* object, const char* key, char (&buffer)[N])
{
    if (const char* text = json_object_get_field_string(object, key))
        CopyTextCut(buffer, text, std::strlen(text));
}

std::size_t EntriesToRead(json_object* array, std::size_t limit)
{
    // This is the smaller of the array's length and the record's capacity. For a capacity of 4, an
    // array of 6 entries reads 4, and one of 2 entries reads 2.
    const std::size_t length = json_object_array_length(array);
    return length < limit ? length : limit;
}

void ReadOsd(json_object* object, tOSDParam& osd)
{
    osd.m_blSave = ReadFlag(object, "m_blSave");
    ReadText(object, "m_cOSDText", osd.m_cOSDText);
    ReadFields(object, osd, kOsdInts);
    ReadText(object, "m_cSeparate", osd.m_cSeparate);
}

void ReadSchedule(json_object* days, tRecordParam& record)
{
    // Days beyond the array's length keep whatever the record already held. A short schedule
    // therefore fills only its leading days.
    for (std::size_t i = 0; i < EntriesToRead(days, kScheduleDays); ++i) {
        json_object* day = json_object_array_get_idx(days, i);
        // A day that is not an array is skipped, leaving that day's segments unchanged instead of
        // failing the load.
        if (!json_object_is_type(day, json_type_array))
            continue;
        for (std::size_t j = 0; j < EntriesToRead(day, kSegmentsPerDay); ++j)
            ReadFields(json_object_array_get_idx(day, j), record.tRecordTime[i][j], kSegmentInts);
    }
}

void ReadRecord(json_object* object, tRecordParam& record)
{
    record.m_blSave = ReadFlag(object, "m_blSave");
    ReadFields(object, record, kRecordInts);
    if (json_object* days = GetArray(object, "tRecordTime"))
        ReadSchedule(days, record);
}

void ReadVideo(json_object* object, tVideoParam& video)
{
    video.m_blSave = ReadFlag(object, "m_blSave");
    // The flag is stored before this check, so a video object without a stream array still sets
    // m_blSave.
    json_object* streams = GetArray(object, "tStreamParam");
    if (!streams)
        return;
    // Streams past the array's end, or past kStreamCount, are left as they were.
    for (std::size_t i = 0; i < EntriesToRead(streams, kStreamCount); ++i) {
        json_object* entry = json_object_array_get_idx(streams, i);
        video.tStreamParam[i].m_blSave = ReadFlag(entry, "m_blSave");
        ReadFields(entry, video.tStreamParam[i], kStreamInts);
    }
}

bool ReadChannel(json_object* root, tChannelParam& channel)
{
    // There is no null check on this object: a missing tChannelParam gives null, the tOSDParam
    // lookup on null also gives null, and the next check rejects both cases.
    json_object* object = GetObject(root, "tChannelParam");
    json_object* osd = GetObject(object, "tOSDParam");
    if (!osd)
        return false;
    ReadOsd(osd, channel.tOSDParam);
    // The OSD values are already stored at this point. A later false leaves them in the record,
    // which is why the caller discards it.
    json_object* record = GetObject(object, "tRecordParam");
    if (!record)
        return false;
    ReadRecord(record, channel.tRecordParam);
    json_object* video = GetObject(object, "tVideoParam");
    if (!video)
        return false;
    ReadVideo(video, channel.tVideoParam);
    return true;
}

bool ReadCamera(json_object* root, tProParam& camera)
{
    json_object* object = GetObject(root, "tProParam");
    if (!object)
        return false;
    camera.m_blSave = ReadFlag(object, "m_blSave");
    json_object* picture = GetObject(object, "m_strVideoParam");
    if (!picture)
        return false;
    // The picture values are stored before strctTempletTime is checked. A missing time object
    // still leaves them written.
    ReadFields(picture, camera.m_strVideoParam, kPictureU16s);
    json_object* time = GetObject(picture, "strctTempletTime");
    if (!time)
        return false;
    ReadFields(time, camera.m_strVideoParam.strctTempletTime, kTempletTimeU16s);
    json_object* color = GetObject(object, "m_tColor2GrayParam");
    if (!color)
        return false;
    ReadFields(color, camera.m_tColor2GrayParam, kColor2GrayInts);
    ReadFields(object, camera, kCameraInts);
    return true;
}

bool ReadCommon(json_object* root, tComParam& common)
{
    json_object* object = GetObject(root, "tComParam");
    if (!object)
        return false;
    // The common section has no nested objects, so only its own presence is required.
    ReadInt(object, "m_iSize", common.m_iSize);
    common.m_blSave = ReadFlag(object, "m_blSave");
    ReadInt(object, "m_itiming", common.m_itiming);
    ReadFields(object, common, kNtpInts);
    // Cut so that the terminator always fits: the NTP block hands the buffer
    // to the device as text.
    ReadText(object, "m_strNTPDomain", common.m_strNTPDomain);
    return true;
}

using JsonHandle = std::unique_ptr<json_object, decltype(&json_object_put)>;

} // namespace

bool TemplateToJson(const tTempletParam& record, std::string& text)
{
    return TemplateToJson(record, TemplateSettings{}, text);
}

bool TemplateToJson(const tTempletParam& record, const TemplateSettings& settings, std::string& text)
{
    // The handle releases the whole tree on every return path, including the early false returns
    // below.
    JsonHandle root(json_object_new_object(), &json_object_put);
    // When settings are empty, the || short-circuits, so no settings section is built and the key
    // never appears.
    const bool complete = Add(root.get(), "tChannelParam", ChannelToJson(record.tChannelParam)) &&
                          Add(root.get(), "tProParam", CameraToJson(record.tProParam)) &&
                          Add(root.get(), "tComParam", CommonToJson(record.tComParam)) &&
                          (settings.Empty() || Add(root.get(), kTemplateSettingsKey, TemplateSettingsToJson(settings)));
    if (!complete)
        return false;
    // json-c keeps this string inside root. It must be copied into text before root is released at
    // the end of the function.
    const char* json = json_object_to_json_string(root.get());
    if (!json)
        return false;
    text.assign(json);
    return true;
}

bool JsonToTemplate(const std::string& text, tTempletParam& record)
{
    TemplateSettings unused;
    return JsonToTemplate(text, record, unused);
}

bool JsonToTemplate(const std::string& text, tTempletParam& record, TemplateSettings& settings)
{
    // json_tokener_parse gives null for text that is not valid JSON.
    JsonHandle root(json_tokener_parse(text.c_str()), &json_object_put);
    if (!root)
        return false;
    // The three required sections are read in this order, and reading stops at the first one that
    // is missing.
    if (!ReadChannel(root.get(), record.tChannelParam) || !ReadCamera(root.get(), record.tProParam) ||
        !ReadCommon(root.get(), record.tComParam))
        return false;
    // The settings section is optional. When it is absent, settings keeps whatever the caller
    // passed in.
    if (json_object* section = GetObject(root.get(), kTemplateSettingsKey))
        ReadTemplateSettings(section, settings);
    return true;
}

bool WriteDigestFile(const QString& path, const std::string& text)
{
    // The extra byte leaves room beyond the 32 hex digits. Only the 32 digits are written to the
    // file.
    char digest[kTemplateDigestLength + 1];
    if (Md5Hex(digest, sizeof digest, text.data(), static_cast<long long>(text.size())) != kTemplateDigestLength)
        return false;
    // QSaveFile writes to a temporary file. If an early false return skips commit, the temporary
    // is discarded and an existing template stays intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const auto textSize = static_cast<qint64>(text.size());
    if (file.write(digest, kTemplateDigestLength) != kTemplateDigestLength ||
        file.write(text.data(), textSize) != textSize)
        return false;
    return file.commit();
}

bool ReadDigestFile(const QString& path, std::string& text)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The digest is expected to be exactly the first 32 bytes. The body is at most
    // kTemplateTextLimit bytes after it, and anything past that is not read.
    const QByteArray stored = file.read(kTemplateDigestLength);
    QByteArray body = file.read(kTemplateTextLimit);
    // The body ends at its first NUL byte. The digest is checked against the body as cut.
    const qsizetype end = body.indexOf('\0');
    if (end >= 0)
        body.truncate(end);
    // A file shorter than 32 bytes, or one holding only a digest, is refused before any hashing.
    if (stored.size() != kTemplateDigestLength || body.isEmpty())
        return false;
    char digest[kTemplateDigestLength + 1];
    // A byte-wise comparison: the stored digest must match Md5Hex's output exactly, including
    // letter case.
    if (Md5Hex(digest, sizeof digest, body.constData(), body.size()) != kTemplateDigestLength ||
        std::memcmp(digest, stored.constData(), kTemplateDigestLength) != 0)
        return false;
    text.assign(body.constData(), static_cast<std::size_t>(body.size()));
    return true;
}

bool SaveTemplate(const QString& path, const tTempletParam& record)
{
    return SaveTemplate(path, record, TemplateSettings{});
}

bool SaveTemplate(const QString& path, const tTempletParam& record, const TemplateSettings& settings)
{
    // The path check comes first, so no JSON is built for an empty path.
    std::string text;
    // A longer text would be cut by the loader and then fail its digest.
    return !path.isEmpty() && TemplateToJson(record, settings, text) &&
           text.size() <= static_cast<std::size_t>(kTemplateTextLimit) && WriteDigestFile(path, text);
}

bool LoadTemplate(const QString& path, tTempletParam& record)
{
    std::string text;
    // This uses the overload that drops the settings section, which reads as an empty
    // TemplateSettings.
    return !path.isEmpty() && ReadDigestFile(path, text) && JsonToTemplate(text, record);
}

TemplateLoad LoadCheckedTemplate(const QString& path, tTempletParam& record, std::string& outOfRange)
{
    // The settings read from the file are dropped when this overload returns.
    TemplateSettings unused;
    return LoadCheckedTemplate(path, record, unused, outOfRange);
}

TemplateLoad LoadCheckedTemplate(const QString& path, tTempletParam& record, TemplateSettings& settings,
                                 std::string& outOfRange)
{
    std::string text;
    if (path.isEmpty() || !ReadDigestFile(path, text))
        return TemplateLoad::Unusable;
    // The range check runs on the text before JsonToTemplate is called, so an OutOfRange result
    // leaves the record and settings untouched.
    outOfRange = FirstFieldOutOfRange(text);
    if (!outOfRange.empty())
        return TemplateLoad::OutOfRange;
    // A text that passes the range check but lacks a required object still yields Unusable. In
    // that case the record may already hold part of the file's values.
    return JsonToTemplate(text, record, settings) ? TemplateLoad::Loaded : TemplateLoad::Unusable;
}
