/*
 * Holds the per-channel and device-wide settings of a simulated device-link session as byte
 * records, addressed by parameter, channel and index. Every request passes Check against kParams
 * and the SessionProfile before Read or Store touches a channel, so those two index without
 * further bounds tests. The public Get, Set, SetTime and accessors take m_mutex. Read, Store and
 * SaveLocked take no lock and run either under it or during construction. Each accepted write
 * reports a Change and calls Persist, which hands the JSON from SaveLocked to the callback; Load
 * feeds that JSON back through Check and Store.
 */
#include "sim/session/DeviceSettings.h"

#include "devlink/proto/ByteReader.h"
#include "devlink/proto/ByteWriter.h"
#include "net/TextCopy.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

using namespace SessionProtocol;

namespace {

// An HDParam index that means the channel's current template (templateIndex) rather than a stored
// template number.
constexpr int32_t kLiveTemplate = 255;
constexpr int kOsdTextBytes = DEVLINK_OSD_TEXT_LEN;

// One row per parameter. It gives the name used in the state file, the exact value length a write
// must have, and whether the channel number is checked.
struct ParamInfo {
    Param param;
    const char* name;
    int size; // value bytes; 0: variable
    bool writable;
    bool readable;
    bool deviceWide; // the channel is ignored
};

// Searched linearly by Info and InfoByName, and a parameter missing here is Unsupported. OsdText
// is an int32 followed by the text buffer, OsdType is three int32s, and Schedule is the four
// segments of one day.
const ParamInfo kParams[] = {
    {Param::DateFormat, "DateFormat", sizeof(DevLinkDateTimeFormat), true, true, false},
    {Param::ColorToGray, "ColorToGray", sizeof(DevLinkColorToGray), true, true, false},
    {Param::ChannelName, "ChannelName", sizeof(DevLinkChannelNameConfig), true, true, false},
    {Param::Ntp, "Ntp", sizeof(DevLinkNtpBlock), true, true, true},
    {Param::VideoPara, "VideoPara", sizeof(DevLinkVideoParam), true, true, false},
    {Param::HDTemplateIndex, "HDTemplateIndex", 4, false, true, false},
    {Param::HDParam, "HDParam", sizeof(DevLinkHDParam), true, true, false},
    {Param::OsdText, "OsdText", 4 + kOsdTextBytes, true, true, false},
    {Param::OsdType, "OsdType", 12, true, true, false},
    {Param::VideoSize, "VideoSize", 4, true, true, false},
    {Param::NPMode, "NPMode", 4, false, true, false},
    {Param::VideoSizeList, "VideoSizeList", 0, false, true, false},
    {Param::FrameRate, "FrameRate", 4, true, true, false},
    {Param::IFrameRate, "IFrameRate", 4, true, true, false},
    {Param::MaxKByteRate, "MaxKByteRate", 4, true, true, false},
    {Param::StreamType, "StreamType", 4, true, true, false},
    {Param::VideoQuality, "VideoQuality", 4, true, true, false},
    {Param::PreferMode, "PreferMode", 4, true, true, false},
    {Param::ManualRecord, "ManualRecord", 4, true, true, false},
    {Param::TaskState, "TaskState", 4, true, true, false},
    {Param::AlarmState, "AlarmState", 4, true, true, false},
    {Param::RecordState, "RecordState", 4, false, true, false},
    {Param::Schedule, "Schedule", 4 * sizeof(DevLinkScheduleSegment), true, true, false},
};

const ParamInfo* Info(Param param)
{
    for (const ParamInfo& info : kParams)
        if (info.param == param)
            return &info;
    return nullptr;
}

const ParamInfo* InfoByName(const char* name)
{
    for (const ParamInfo& info : kParams)
        if (std::strcmp(info.name, name) == 0)
            return &info;
    return nullptr;
}

// Inclusive at both ends.
bool In(int64_t v, int64_t lo, int64_t hi)
{
    return v >= lo && v <= hi;
}

// Parameters kept per stream of a channel. For these, the request index selects the stream and
// must be a stream the profile has.
bool IsStreamParam(Param p)
{
    switch (p) {
    case Param::VideoSize:
    case Param::VideoSizeList:
    case Param::FrameRate:
    case Param::IFrameRate:
    case Param::MaxKByteRate:
    case Param::StreamType:
    case Param::VideoQuality:
    case Param::PreferMode:
        return true;
    default:
        return false;
    }
}

// A zero-terminated text of at most size-1 bytes without control characters.
bool ValidText(const char* text, size_t size, bool allowEmpty = true)
{
    // strnlen reaching size means there is no terminator inside the buffer: with size 4, "abc"
    // passes and "abcd" fails. Bytes from 0x80 up pass; only those below 0x20 are refused.
    const size_t length = strnlen(text, size);
    if (length == size || (!allowEmpty && length == 0))
        return false;
    return std::all_of(text, text + length, [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

bool ValidHostText(const char* text, size_t size)
{
    // The text must be non-empty and contain only letters, digits and the characters ".-_:".
    if (!ValidText(text, size, false))
        return false;
    return std::all_of(text, text + strnlen(text, size),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || std::strchr(".-_:", c); });
}

// Copies sizeof(T) bytes from the front of value. The caller must make sure value holds that many,
// as Check does for writes by exact length.
template <class T> T As(const std::vector<uint8_t>& value)
{
    T record{};
    std::memcpy(&record, value.data(), sizeof record);
    return record;
}

// Four bytes read in host byte order.
int32_t Int(const std::vector<uint8_t>& value)
{
    return As<int32_t>(value);
}

template <class T> std::vector<uint8_t> Bytes(const T& record)
{
    std::vector<uint8_t> out(sizeof record);
    std::memcpy(out.data(), &record, sizeof record);
    return out;
}

// Range rules per HD slot type. p3 and p4 are 0..255 for every type, and any type not listed takes
// 0..65535 for p1 and p2.
bool ValidHDSlot(int type, int32_t enable, int32_t p1, int32_t p2, int32_t p3, int32_t p4)
{
    if (!In(p3, 0, 255) || !In(p4, 0, 255))
        return false;
    switch (type) {
    case 5:  // gain
    case 12: // target brightness
        return In(enable, 0, 1) && In(p1, 0, 255) && In(p2, 0, 255);
    case 18: // exposure: 3 automatic, 4 manual
        return In(enable, 0, 1) && (p1 == 3 || p1 == 4) && p2 == 0;
    case 22: // day/night mode and sensitivity
        return In(enable, 0, 1) && In(p1, 0, 2) && In(p2, 0, 2);
    default:
        return In(enable, 0, 1) && In(p1, 0, 65535) && In(p2, 0, 65535);
    }
}

// The size field must equal the segment's own size, as ApplyDefaults writes it.
bool ValidSegment(const DevLinkScheduleSegment& s)
{
    return s.size == static_cast<int32_t>(sizeof s) && In(s.startHour, 0, 23) && In(s.startMinute, 0, 59) &&
           In(s.stopHour, 0, 23) && In(s.stopMinute, 0, 59) && In(s.enabled, 0, 1);
}

bool ValidDate(const TimeRequest& t)
{
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!In(t.year, 2000, 2099) || !In(t.month, 1, 12) || !In(t.hour, 0, 23) || !In(t.minute, 0, 59) ||
        !In(t.second, 0, 59))
        return false;
    const bool leap = t.year % 4 == 0; // exact within 2000..2099
    // February gets 29 days in a year divisible by 4.
    const int days = kDays[t.month - 1] + (t.month == 2 && leap ? 1 : 0);
    return In(t.day, 1, days);
}

// The host's local time now, as if it were UTC (so that offsets are plain
// differences of wall-clock readings).
int64_t LocalWallClock()
{
    // A host at UTC+1 showing 13:00 returns the Unix seconds of 13:00 UTC, which is 3600 above
    // time(nullptr).
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return static_cast<int64_t>(timegm(&local));
}

// Two lowercase hex digits per byte, high nibble first: {0x0a, 0xff} gives "0aff".
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The inverse of Hex. An odd length, or a pair sscanf cannot read as hex, fails and may leave out
// partly filled.
bool Unhex(const char* text, std::vector<uint8_t>& out)
{
    const size_t length = std::strlen(text);
    if (length % 2 != 0)
        return false;
    out.clear();
    for (size_t i = 0; i < length; i += 2) {
        unsigned value = 0;
        if (std::sscanf(text + i, "%2x", &value) != 1)
            return false;
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

} // namespace

// Defaults come first, so Load only overrides what the saved text holds. A failed Load may have
// changed some settings already, so the defaults are applied again in full.
DeviceSettings::DeviceSettings(SessionProfile profile, const std::string& savedText, PersistFn persist)
    : m_profile(std::move(profile)), m_persist(std::move(persist))
{
    ApplyDefaults();
    if (!savedText.empty() && !Load(savedText)) {
        std::fprintf(stderr, "devsim: saved session settings are not valid; starting from the defaults\n");
        ApplyDefaults();
    }
}

// Rebuilds everything from the profile: the NTP block, a zero clock offset, and one Channel per
// profile channel. Each channel gets OSD text "CH1", "CH2" and so on, its templates, the first
// size code of each stream present, and disabled schedule segments.
void DeviceSettings::ApplyDefaults()
{
    m_ntp = DevLinkNtpBlock{};
    m_ntp.size = sizeof m_ntp;
    CopyTextCut(m_ntp.server, "pool.ntp.org");
    m_ntp.port = 123;
    m_ntp.interval = 24;
    // reserved holds NTP seconds only on profiles with ntpSeconds, matching Store, which zeroes it
    // otherwise.
    m_ntp.reserved = m_profile.ntpSeconds ? 86400 : 0;
    m_clockOffset = 0;
    m_channels.assign(static_cast<size_t>(m_profile.channels), Channel{});
    for (size_t i = 0; i < m_channels.size(); ++i) {
        Channel& c = m_channels[i];
        c.osdText = "CH" + std::to_string(i + 1);
        c.osdItems[0] = {16, 16, 1};
        c.osdItems[1] = {16, 520, 1};
        c.dateFormat = {sizeof(DevLinkDateTimeFormat), 0, {'/', 0, 0, 0}, 1, 0};
        c.colorToGray = {sizeof(DevLinkColorToGray), 0, 64, 32, 0, 5, 5, 0};
        c.video = {128, 128, 128, 128, 0, 0, 23, 59, 0};
        DevLinkHDParam hd{};
        hd.enable[5] = 1, hd.param1[5] = 70, hd.param2[5] = 110;
        hd.enable[12] = 1, hd.param1[12] = 128, hd.param2[12] = 255;
        hd.param1[18] = 3;
        hd.enable[22] = 1, hd.param1[22] = 0, hd.param2[22] = 2;
        c.templates.assign(static_cast<size_t>(m_profile.templateCount), hd);
        for (int s = 0; s < SessionProfile::kStreams; ++s)
            if (m_profile.HasStream(s))
                c.streams[static_cast<size_t>(s)].size = m_profile.sizeCodes[static_cast<size_t>(s)].front();
        for (auto& day : c.schedule)
            for (auto& segment : day)
                segment = {sizeof(DevLinkScheduleSegment), 0, 0, 0, 0, 0};
    }
}

// The order of tests decides which status comes back: unknown parameter, wrong direction, length,
// channel, then the index rules. Reads ignore the value length. VideoSizeList has size 0, but a
// write of it stops at ReadOnly first.
Status DeviceSettings::Check(const ParamRequest& r, bool write) const
{
    const ParamInfo* info = Info(r.param);
    if (!info)
        return Status::Unsupported;
    if (write && !info->writable)
        return Status::ReadOnly;
    if (!write && !info->readable)
        return Status::Unsupported;
    if (write && (info->size == 0 || r.value.size() != static_cast<size_t>(info->size)))
        return Status::BadLength;
    // For device-wide parameters, which in kParams is only Ntp, any channel number passes.
    if (!info->deviceWide && !In(r.channel, 0, m_profile.channels - 1))
        return Status::BadChannel;
    if (IsStreamParam(r.param) && !m_profile.HasStream(r.index))
        return Status::BadChannel;
    if (r.param == Param::OsdType && !In(r.index, 1, 2))
        return Status::BadChannel;
    if (r.param == Param::Schedule && !In(r.index, 0, 6))
        return Status::BadChannel;
    // Index 255 always passes; any other index must name one of the profile's templates.
    if (r.param == Param::HDParam && r.index != kLiveTemplate && !In(r.index, 0, m_profile.templateCount - 1))
        return Status::BadChannel;
    return Status::Ok;
}

// Read itself takes no lock, so SaveLocked can call it while Set holds m_mutex.
Status DeviceSettings::Get(const ParamRequest& r, std::vector<uint8_t>& value) const
{
    std::lock_guard lock(m_mutex);
    return Read(r, value);
}

Status DeviceSettings::Read(const ParamRequest& r, std::vector<uint8_t>& value) const
{
    if (const Status s = Check(r, false); s != Status::Ok)
        return s;
    // cp is null only for Ntp, whose case never touches it. sp is set only for stream parameters,
    // which are all per channel.
    const Channel* cp = Info(r.param)->deviceWide ? nullptr : &m_channels[static_cast<size_t>(r.channel)];
    const Stream* sp = IsStreamParam(r.param) ? &cp->streams[static_cast<size_t>(r.index)] : nullptr;
    // Record values are copied whole and return early. The int32 and composite values are written
    // to w and taken after the switch.
    ByteWriter w;
    switch (r.param) {
    case Param::DateFormat:
        value = Bytes(cp->dateFormat);
        return Status::Ok;
    case Param::ColorToGray:
        value = Bytes(cp->colorToGray);
        return Status::Ok;
    case Param::ChannelName: {
        DevLinkChannelNameConfig record{};
        record.size = sizeof record;
        CopyTextCut(record.name, cp->name);
        value = Bytes(record);
        return Status::Ok;
    }
    case Param::Ntp:
        value = Bytes(m_ntp);
        return Status::Ok;
    case Param::VideoPara:
        value = Bytes(cp->video);
        return Status::Ok;
    case Param::HDTemplateIndex:
        w.I32(cp->templateIndex);
        break;
    case Param::HDParam: {
        // The live index reads whichever template is currently selected.
        const int32_t t = r.index == kLiveTemplate ? cp->templateIndex : r.index;
        value = Bytes(cp->templates[static_cast<size_t>(t)]);
        return Status::Ok;
    }
    case Param::OsdText: {
        // The buffer starts zero-filled, so the text is padded with zeros to kOsdTextBytes.
        char text[kOsdTextBytes] = {};
        CopyTextCut(text, cp->osdText);
        w.I32(cp->osdExtra).Raw(text, sizeof text);
        break;
    }
    case Param::OsdType: {
        // OsdType index 1 or 2 maps to osdItems[0] or osdItems[1].
        const OsdItem& item = cp->osdItems[static_cast<size_t>(r.index - 1)];
        w.I32(item.x).I32(item.y).I32(item.enable);
        break;
    }
    case Param::VideoSize:
        w.I32(sp->size);
        break;
    case Param::NPMode:
        w.I32(m_profile.npMode);
        break;
    case Param::VideoSizeList: {
        const auto& codes = m_profile.sizeCodes[static_cast<size_t>(r.index)];
        w.I32(static_cast<int32_t>(codes.size()));
        for (int32_t code : codes)
            w.I32(code);
        break;
    }
    case Param::FrameRate:
        w.I32(sp->frameRate);
        break;
    case Param::IFrameRate:
        w.I32(sp->iFrameRate);
        break;
    case Param::MaxKByteRate:
        w.I32(sp->maxKByteRate);
        break;
    case Param::StreamType:
        w.I32(sp->streamType);
        break;
    case Param::VideoQuality:
        w.I32(sp->quality);
        break;
    case Param::PreferMode:
        w.I32(sp->preferMode);
        break;
    case Param::ManualRecord:
        w.I32(cp->manualRecord);
        break;
    case Param::TaskState:
        w.I32(cp->taskState);
        break;
    case Param::AlarmState:
        w.I32(cp->alarmState);
        break;
    case Param::RecordState:
        // Worked out from the switches and the schedule, not stored.
        w.I32(RecordState(*cp));
        break;
    case Param::Schedule:
        // Writes the four raw segments of the day chosen by index, 4 *
        // sizeof(DevLinkScheduleSegment) bytes in all.
        for (const DevLinkScheduleSegment& s : cp->schedule[static_cast<size_t>(r.index)])
            w.Raw(&s, sizeof s);
        break;
    }
    value = w.Take();
    return Status::Ok;
}

// Persist runs while m_mutex is still held, which SaveLocked needs. Nothing is persisted when
// Store refuses the value.
Status DeviceSettings::Set(const ParamRequest& r, Change& change)
{
    std::lock_guard lock(m_mutex);
    if (const Status s = Check(r, true); s != Status::Ok)
        return s;
    const Status s = Store(r, change);
    if (s == Status::Ok)
        Persist();
    return s;
}

// Needs a request that passed Check for writing. The value is validated and then stored, and
// change gets the type and data that describe what to apply. On OutOfRange nothing is stored, but
// change.channel may already be set.
Status DeviceSettings::Store(const ParamRequest& r, Change& change)
{
    const bool deviceWide = Info(r.param)->deviceWide;
    Channel* cp = deviceWide ? nullptr : &m_channels[static_cast<size_t>(r.channel)];
    Stream* sp = IsStreamParam(r.param) ? &cp->streams[static_cast<size_t>(r.index)] : nullptr;
    // Only the single-int32 parameters use v; records are decoded from r.value in their own cases.
    const int32_t v = r.value.size() == 4 ? Int(r.value) : 0;
    change.channel = deviceWide ? 0 : r.channel;
    // Stores v into one stream field when ok holds, with change.data carrying the stream index.
    auto streamValue = [&](int32_t& field, bool ok) {
        if (!ok)
            return Status::OutOfRange;
        field = v;
        change.type = kChangeEncoding;
        change.data = r.index;
        return Status::Ok;
    };
    // Recording switches take only 0 or 1, and change.data carries the new value.
    auto recordSwitch = [&](int32_t& field) {
        if (!In(v, 0, 1))
            return Status::OutOfRange;
        field = v;
        change.type = kChangeRecordSwitch;
        change.data = v;
        return Status::Ok;
    };
    switch (r.param) {
    case Param::DateFormat: {
        auto f = As<DevLinkDateTimeFormat>(r.value);
        // strchr also matches the terminator, so a zero separator would pass the first test; the
        // explicit zero check is what refuses it.
        if (!In(f.dateMode, 0, 4) || !std::strchr("/-.", f.separator[0]) || f.separator[0] == 0 ||
            !In(f.weekEnable, 0, 1) || !In(f.timeMode, 0, 1))
            return Status::OutOfRange;
        // size and the unused separator bytes are set here, not taken from the client.
        f.size = sizeof f;
        f.separator[1] = f.separator[2] = f.separator[3] = 0;
        cp->dateFormat = f;
        change.type = kChangeOsdLayout;
        change.data = 0;
        return Status::Ok;
    }
    case Param::ColorToGray: {
        auto g = As<DevLinkColorToGray>(r.value);
        const int32_t mode = g.color2Gray;
        // Modes 0..3 and 5 are accepted; 4 is refused.
        if (!(In(mode, 0, 3) || mode == 5) || !In(g.dayRange, 0, 255) || !In(g.nightRange, 0, 255) ||
            !In(g.timeRange, 0, 86400) || !In(g.colorDelay, 0, 3600) || !In(g.grayDelay, 0, 3600))
            return Status::OutOfRange;
        g.size = sizeof g;
        cp->colorToGray = g;
        change.type = kChangeDayNight;
        change.data = cp->templateIndex;
        return Status::Ok;
    }
    case Param::ChannelName: {
        const auto n = As<DevLinkChannelNameConfig>(r.value);
        if (!ValidText(n.name, sizeof n.name))
            return Status::OutOfRange;
        cp->name = n.name;
        change.type = kChangeOsdText;
        change.data = r.channel;
        return Status::Ok;
    }
    case Param::Ntp: {
        auto n = As<DevLinkNtpBlock>(r.value);
        if (!ValidHostText(n.server, sizeof n.server) || !In(n.port, 1, 65535) || !In(n.interval, 1, 720) ||
            !In(n.reserved, 0, 30 * 86400))
            return Status::OutOfRange;
        n.size = sizeof n;
        if (!m_profile.ntpSeconds)
            n.reserved = 0;
        // Bytes after the terminator are zeroed, so the stored block and its saved hex hold
        // nothing the client put past the text.
        const size_t length = strnlen(n.server, sizeof n.server);
        std::memset(n.server + length, 0, sizeof n.server - length);
        m_ntp = n;
        change.type = kChangeClock;
        change.data = 1;
        return Status::Ok;
    }
    case Param::VideoPara: {
        const auto p = As<DevLinkVideoParam>(r.value);
        if (p.brightness > 255 || p.hue > 255 || p.contrast > 255 || p.saturation > 255 || p.startHour > 23 ||
            p.startMinute > 59 || p.stopHour > 23 || p.stopMinute > 59 || p.recordMode > 255)
            return Status::OutOfRange;
        cp->video = p;
        change.type = kChangeImageLive;
        change.data = cp->templateIndex;
        return Status::Ok;
    }
    case Param::HDParam: {
        const auto h = As<DevLinkHDParam>(r.value);
        const int t = h.paramType;
        // Only the slot named by paramType is validated and copied, and the other slots in the
        // request are ignored. So one write changes one slot of one template.
        if (!In(t, 0, DEVLINK_HD_PARAM_SLOTS - 1) ||
            !ValidHDSlot(t, h.enable[t], h.param1[t], h.param2[t], h.param3[t], h.param4[t]))
            return Status::OutOfRange;
        const bool live = r.index == kLiveTemplate;
        // The live index writes the selected template and reports a change to apply at once. Any
        // other index only changes a stored template.
        DevLinkHDParam& target = cp->templates[static_cast<size_t>(live ? cp->templateIndex : r.index)];
        target.enable[t] = h.enable[t];
        target.param1[t] = h.param1[t];
        target.param2[t] = h.param2[t];
        target.param3[t] = h.param3[t];
        target.param4[t] = h.param4[t];
        change.type = live ? kChangeImageLive : kChangeImageTemplate;
        change.data = live ? cp->templateIndex : r.index;
        return Status::Ok;
    }
    case Param::OsdText: {
        // Check fixed the length at 4 + kOsdTextBytes, so both reads stay within the value.
        ByteReader reader(r.value.data(), r.value.size());
        const int32_t extra = reader.I32();
        char text[kOsdTextBytes];
        reader.Raw(text, sizeof text);
        // ValidText requires a terminator inside the buffer, so text is a C string before it is
        // assigned.
        if (!ValidText(text, sizeof text))
            return Status::OutOfRange;
        cp->osdExtra = extra;
        cp->osdText = text;
        change.type = kChangeOsdText;
        change.data = r.channel;
        return Status::Ok;
    }
    case Param::OsdType: {
        ByteReader reader(r.value.data(), r.value.size());
        OsdItem item;
        item.x = reader.I32();
        item.y = reader.I32();
        item.enable = reader.I32();
        // Each coordinate must lie in 0..8191.
        if (!In(item.x, 0, 8191) || !In(item.y, 0, 8191) || !In(item.enable, 0, 1))
            return Status::OutOfRange;
        cp->osdItems[static_cast<size_t>(r.index - 1)] = item;
        change.type = kChangeOsdLayout;
        change.data = r.index;
        return Status::Ok;
    }
    case Param::VideoSize: {
        // The size must be one of the codes the profile lists for this stream, the same list
        // VideoSizeList reports.
        const auto& codes = m_profile.sizeCodes[static_cast<size_t>(r.index)];
        return streamValue(sp->size, std::find(codes.begin(), codes.end(), v) != codes.end());
    }
    case Param::FrameRate:
        return streamValue(sp->frameRate, In(v, 1, 60));
    case Param::IFrameRate:
        return streamValue(sp->iFrameRate, In(v, 1, 200));
    case Param::MaxKByteRate:
        return streamValue(sp->maxKByteRate, In(v, 4, 2048));
    case Param::StreamType:
        return streamValue(sp->streamType, In(v, 1, 3));
    case Param::VideoQuality:
        // Only even values from 4 to 28 pass: 4, 6, ..., 28.
        return streamValue(sp->quality, In(v, 4, 28) && v % 2 == 0);
    case Param::PreferMode:
        return streamValue(sp->preferMode, In(v, 0, 1));
    case Param::ManualRecord:
        return recordSwitch(cp->manualRecord);
    case Param::TaskState:
        return recordSwitch(cp->taskState);
    case Param::AlarmState:
        return recordSwitch(cp->alarmState);
    case Param::Schedule: {
        // The four segments of day r.index (0..6) are copied raw. If any segment fails
        // ValidSegment, the whole day is refused.
        std::array<DevLinkScheduleSegment, 4> day{};
        std::memcpy(day.data(), r.value.data(), sizeof day);
        if (!std::all_of(day.begin(), day.end(), ValidSegment))
            return Status::OutOfRange;
        cp->schedule[static_cast<size_t>(r.index)] = day;
        change.type = kChangeSchedule;
        change.data = r.index;
        return Status::Ok;
    }
    // Every writable parameter in kParams has a case above, so Check keeps requests from reaching
    // this.
    default:
        return Status::ReadOnly;
    }
}

// The host clock is left alone and only the difference is stored. Asking for 12:00:00 while the
// host's local wall clock reads 10:00:00 gives m_clockOffset 7200. Validation runs before the lock
// is taken.
Status DeviceSettings::SetTime(const TimeRequest& t, Change& change)
{
    if (!ValidDate(t))
        return Status::OutOfRange;
    struct tm wanted {};
    wanted.tm_year = t.year - 1900;
    wanted.tm_mon = t.month - 1;
    wanted.tm_mday = t.day;
    wanted.tm_hour = t.hour;
    wanted.tm_min = t.minute;
    wanted.tm_sec = t.second;
    std::lock_guard lock(m_mutex);
    m_clockOffset = static_cast<int64_t>(timegm(&wanted)) - LocalWallClock();
    Persist();
    // A device-wide clock change, reported on channel 0.
    change = {0, kChangeClock, 0};
    return Status::Ok;
}

// Manual recording wins and gives 1. Otherwise, with the task switch on, the result is 2 while
// device time falls inside an enabled segment of today's schedule, and 0 in every other case.
int32_t DeviceSettings::RecordState(const Channel& c) const
{
    if (c.manualRecord)
        return 1;
    if (!c.taskState)
        return 0;
    const time_t deviceNow = static_cast<time_t>(LocalWallClock() + m_clockOffset);
    struct tm now {};
    // gmtime_r is used because device time is wall-clock seconds treated as UTC. tm_wday 0 is
    // Sunday, so schedule[0] holds Sunday.
    gmtime_r(&deviceNow, &now);
    const int minute = now.tm_hour * 60 + now.tm_min;
    for (const DevLinkScheduleSegment& s : c.schedule[static_cast<size_t>(now.tm_wday)]) {
        // The stop minute is excluded. A segment whose stop is not after its start never matches,
        // such as 22:00 to 02:00.
        const int start = s.startHour * 60 + s.startMinute, stop = s.stopHour * 60 + s.stopMinute;
        if (s.enabled && start <= minute && minute < stop)
            return 2;
    }
    return 0;
}

int64_t DeviceSettings::ClockOffset() const
{
    std::lock_guard lock(m_mutex);
    return m_clockOffset;
}

// The copy is taken under the lock; at() throws std::out_of_range for a bad channel.
DeviceSettings::Channel DeviceSettings::ChannelCopy(int channel) const
{
    std::lock_guard lock(m_mutex);
    return m_channels.at(static_cast<size_t>(channel));
}

DevLinkNtpBlock DeviceSettings::Ntp() const
{
    std::lock_guard lock(m_mutex);
    return m_ntp;
}

// SaveLocked under the lock.
std::string DeviceSettings::SavedText() const
{
    std::lock_guard lock(m_mutex);
    return SaveLocked();
}

// The state file lists every writable setting as it would be written, so
// that loading runs each one through the same validation as a client's write.
std::string DeviceSettings::SaveLocked() const
{
    // Produces {"version":1,"clockOffset":n,"settings":[...]}, where each entry holds param,
    // channel, index and the hex of what Read returns for that request.
    json_object* root = json_object_new_object();
    json_object_object_add(root, "version", json_object_new_int(1));
    json_object_object_add(root, "clockOffset", json_object_new_int64(m_clockOffset));
    json_object* list = json_object_new_array();
    // Entries that Read refuses, such as streams the profile lacks, are left out.
    auto add = [&](const ParamInfo& info, int channel, int index) {
        const ParamRequest request{info.param, channel, index, {}};
        std::vector<uint8_t> value;
        if (Read(request, value) != Status::Ok)
            return;
        json_object* entry = json_object_new_object();
        json_object_object_add(entry, "param", json_object_new_string(info.name));
        json_object_object_add(entry, "channel", json_object_new_int(channel));
        json_object_object_add(entry, "index", json_object_new_int(index));
        json_object_object_add(entry, "value", json_object_new_string(Hex(value).c_str()));
        json_object_array_add(list, entry);
    };
    for (const ParamInfo& info : kParams) {
        if (!info.writable)
            continue;
        // A device-wide parameter is saved once, under channel 0.
        const int channels = info.deviceWide ? 1 : m_profile.channels;
        for (int c = 0; c < channels; ++c) {
            // HDParam is saved for every stored template by its number, never through the live
            // index.
            if (info.param == Param::HDParam)
                for (int t = 0; t < m_profile.templateCount; ++t)
                    add(info, c, t);
            else if (info.param == Param::OsdType)
                for (int item = 1; item <= 2; ++item)
                    add(info, c, item);
            else if (info.param == Param::Schedule)
                for (int day = 0; day < 7; ++day)
                    add(info, c, day);
            else if (IsStreamParam(info.param))
                for (int s = 0; s < SessionProfile::kStreams; ++s)
                    add(info, c, s);
            else
                add(info, c, 0);
        }
    }
    json_object_object_add(root, "settings", list);
    // The string belongs to root, so it is copied into text before json_object_put frees the tree.
    std::string text = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
    json_object_put(root);
    return text;
}

void DeviceSettings::Persist() const
{
    // Without a persist callback, settings are kept only in memory.
    if (m_persist)
        m_persist(SaveLocked());
}

// Returns false when version 1, clockOffset or the settings array is missing, when an entry lacks
// a key, or when Store refuses an entry. Entries with an unknown name, bad hex or a failed Check
// are skipped instead. Store is called directly, so nothing is persisted while loading.
bool DeviceSettings::Load(const std::string& text)
{
    json_object* root = json_tokener_parse(text.c_str());
    if (!root)
        return false;
    json_object *version = nullptr, *offset = nullptr, *list = nullptr;
    bool ok = json_object_object_get_ex(root, "version", &version) && json_object_get_int(version) == 1 &&
              json_object_object_get_ex(root, "clockOffset", &offset) &&
              json_object_object_get_ex(root, "settings", &list) && json_object_is_type(list, json_type_array);
    if (ok)
        m_clockOffset = json_object_get_int64(offset);
    for (size_t i = 0; ok && i < json_object_array_length(list); ++i) {
        json_object* entry = json_object_array_get_idx(list, i);
        json_object *name = nullptr, *channel = nullptr, *index = nullptr, *value = nullptr;
        if (!json_object_object_get_ex(entry, "param", &name) ||
            !json_object_object_get_ex(entry, "channel", &channel) ||
            !json_object_object_get_ex(entry, "index", &index) || !json_object_object_get_ex(entry, "value", &value))
            return json_object_put(root), false;
        const ParamInfo* info = InfoByName(json_object_get_string(name));
        ParamRequest request{
            info ? info->param : Param{}, json_object_get_int(channel), json_object_get_int(index), {}};
        if (!info || !Unhex(json_object_get_string(value), request.value) || Check(request, true) != Status::Ok)
            continue; // a setting this model does not have (any more)
        Change change;
        // Any other parameter is restored with one Store, which validates it just as it would a
        // client write.
        if (request.param != Param::HDParam) {
            ok = Store(request, change) == Status::Ok;
            continue;
        }
        // A stored template holds every slot; restore them one by one.
        const auto full = As<DevLinkHDParam>(request.value);
        // Store copies only the slot that paramType names, so a saved template is replayed as one
        // request per slot. Each slot is validated by ValidHDSlot, and the first one that fails
        // ends the load.
        for (int t = 0; ok && t < DEVLINK_HD_PARAM_SLOTS; ++t) {
            DevLinkHDParam slot{};
            slot.paramType = t;
            slot.enable[t] = full.enable[t];
            slot.param1[t] = full.param1[t];
            slot.param2[t] = full.param2[t];
            slot.param3[t] = full.param3[t];
            slot.param4[t] = full.param4[t];
            ParamRequest one = request;
            one.value = Bytes(slot);
            ok = Store(one, change) == Status::Ok;
        }
    }
    json_object_put(root);
    return ok;
}
