/*
 * Holds the camera's persistent settings and converts them to and from JSON text with json-c.
 * Factory builds the default state from a channel count, with two encoders and two OSDs per
 * channel. LoadText overlays saved values on the current state while keeping the channel and
 * profile counts fixed, and drops or ignores invalid entries. SaveText writes each field back
 * under the same keys. ZoneOffset reads the UTC offset from a POSIX time zone string.
 */
#include "sim/onvif/OnvifState.h"

#include "sim/session/SimJson.h"

#include <json-c/json.h>

#include <cctype>
#include <memory>

namespace {

using JsonPtr = std::unique_ptr<json_object, decltype(&json_object_put)>;
using namespace SimJson;

// Values outside 0..100 fall back; for example, 120 keeps the fallback.
double Percent(json_object* object, const char* key, double fallback)
{
    const double value = Real(object, key, fallback);
    return value >= 0 && value <= 100 ? value : fallback;
}

// Each entry starts from the existing item at the same index, so keys missing from it keep earlier
// values. Non-object or refused entries are dropped and later ones move up, and at most limit
// entries are read. A missing or non-array member leaves the list untouched, but an array whose
// entries all fail empties it.
template <typename T, typename Read>
void ReadList(json_object* root, const char* key, std::vector<T>& list, std::size_t limit, Read read)
{
    json_object* array = Member(root, key);
    if (!array || !json_object_is_type(array, json_type_array))
        return;
    std::vector<T> read_list;
    for (std::size_t i = 0; i < json_object_array_length(array) && i < limit; ++i) {
        json_object* entry = json_object_array_get_idx(array, i);
        T item = i < list.size() ? list[i] : T{};
        if (json_object_is_type(entry, json_type_object) && read(entry, item))
            read_list.push_back(item);
    }
    list = std::move(read_list);
}

// Each Add hands the new value to the parent object, which frees it together with itself.
void Add(json_object* object, const char* key, const std::string& text)
{
    json_object_object_add(object, key, json_object_new_string(text.c_str()));
}

void Add(json_object* object, const char* key, int value)
{
    json_object_object_add(object, key, json_object_new_int(value));
}

void Add(json_object* object, const char* key, double value)
{
    json_object_object_add(object, key, json_object_new_double(value));
}

void Add(json_object* object, const char* key, bool value)
{
    json_object_object_add(object, key, json_object_new_boolean(value));
}

} // namespace

OnvifState OnvifState::Factory(int channels, bool h265Main, const OnvifUser& admin, const std::string& firmware,
                               int httpPort, int rtspPort, const std::string& hostname)
{
    OnvifState state;
    state.hostname = hostname;
    // Users start as the single admin passed in.
    state.users = {admin};
    state.imaging.resize(static_cast<std::size_t>(channels));
    for (int channel = 0; channel < channels; ++channel) {
        // The main encoder keeps OnvifEncoder's defaults apart from the codec; the sub encoder is
        // 640x360 at 512 kbps.
        OnvifEncoder main;
        main.codec = h265Main ? "H265" : "H264";
        OnvifEncoder sub;
        sub.width = 640;
        sub.height = 360;
        sub.kbps = 512;
        state.encoders.push_back(main);
        state.encoders.push_back(sub);
        const std::string source = "vsc" + std::to_string(channel);
        // Each channel gets a date-and-time OSD at (-0.9, 0.9) and a plain "Channel N" text at
        // (-0.9, -0.9), both bound to the source "vsc" plus the channel number.
        state.osds.push_back({"osd" + std::to_string(channel) + "_0", source, "DateAndTime", "", -0.9, 0.9});
        state.osds.push_back({"osd" + std::to_string(channel) + "_1", source, "Plain",
                              "Channel " + std::to_string(channel + 1), -0.9, -0.9});
    }
    state.firmware = firmware;
    state.httpPort = httpPort;
    state.rtspPort = rtspPort;
    return state;
}

bool OnvifState::ValidEncoder(const OnvifEncoder& e)
{
    // Width must be 160..3840 and height 90..2160, both even; frame rate 1..30, bitrate 64..16384
    // kbps and GOP 1..300. For example, 1921x1080 fails on its odd width.
    return (e.codec == "H264" || e.codec == "H265") && e.width >= 160 && e.width <= 3840 && e.width % 2 == 0 &&
           e.height >= 90 && e.height <= 2160 && e.height % 2 == 0 && e.frameRate >= 1 && e.frameRate <= 30 &&
           e.kbps >= 64 && e.kbps <= 16384 && e.gop >= 1 && e.gop <= 300;
}

void OnvifState::LoadText(const std::string& saved)
{
    // Text that is not valid JSON, or is not an object, leaves the whole state unchanged.
    JsonPtr root(json_tokener_parse(saved.c_str()), &json_object_put);
    if (!root || !json_object_is_type(root.get(), json_type_object))
        return;
    json_object* r = root.get();
    hostname = Text(r, "hostname", hostname);
    ReadList(r, "users", users, kMaxUsers, [](json_object* o, OnvifUser& u) {
        // The level defaults to "User". Entries with an empty name or an unknown level are
        // dropped.
        u = {Text(o, "name"), Text(o, "password"), Text(o, "level", "User")};
        return !u.name.empty() && (u.level == "Administrator" || u.level == "Operator" || u.level == "User");
    });
    // Channels and profiles are the model's: only their values are read.
    const std::size_t channels = imaging.size();
    // Reading at most the current channel count and then resizing back keeps the count fixed.
    // Channels missing from the file get default imaging values, not their previous ones.
    ReadList(r, "imaging", imaging, channels, [](json_object* o, OnvifImaging& i) {
        i = {Percent(o, "brightness", i.brightness), Percent(o, "contrast", i.contrast),
             Percent(o, "saturation", i.saturation), Percent(o, "sharpness", i.sharpness)};
        return true;
    });
    imaging.resize(channels);
    const std::vector<OnvifEncoder> factoryEncoders = encoders;
    ReadList(r, "encoders", encoders, factoryEncoders.size(), [](json_object* o, OnvifEncoder& e) {
        const OnvifEncoder read{Text(o, "codec", e.codec),    Int32(o, "width", e.width),
                                Int32(o, "height", e.height), Int32(o, "frame_rate", e.frameRate),
                                Int32(o, "kbps", e.kbps),     Int32(o, "gop", e.gop)};
        // An out-of-range encoder entry keeps its earlier value instead of being dropped, so saved
        // entries stay aligned with profile indices.
        if (ValidEncoder(read))
            e = read;
        return true;
    });
    // Profiles beyond the saved list keep the values they had before loading.
    for (std::size_t i = encoders.size(); i < factoryEncoders.size(); ++i)
        encoders.push_back(factoryEncoders[i]);
    ReadList(r, "osds", osds, kMaxOsds, [](json_object* o, OnvifOsd& osd) {
        osd = {Text(o, "token"), Text(o, "video_source"), Text(o, "text_type", "Plain"),
               Text(o, "text"),  Real(o, "x", 0),         Real(o, "y", 0)};
        // An OSD entry has no fallback: a missing token, an unknown text type or a position
        // outside -1..1 drops it.
        return !osd.token.empty() && (osd.textType == "Plain" || osd.textType == "DateAndTime") && osd.x >= -1 &&
               osd.x <= 1 && osd.y >= -1 && osd.y <= 1;
    });
    ntp = Flag(r, "ntp", ntp);
    timeZone = Text(r, "time_zone", timeZone);
    daylightSavings = Flag(r, "daylight_savings", daylightSavings);
    manualOffset = Number(r, "manual_offset", manualOffset);
    ntpFromDhcp = Flag(r, "ntp_from_dhcp", ntpFromDhcp);
    if (json_object* servers = Member(r, "ntp_servers"); servers && json_object_is_type(servers, json_type_array)) {
        ntpServers.clear();
        // At most four servers are read, and entries with no string are skipped.
        for (std::size_t i = 0; i < json_object_array_length(servers) && i < 4; ++i) {
            if (const char* server = json_object_get_string(json_object_array_get_idx(servers, i)))
                ntpServers.emplace_back(server);
        }
    }
    firmware = Text(r, "firmware", firmware);
    // A port outside 1..65535 keeps its current value.
    const auto port = [r](const char* key, int fallback) {
        const int value = Int32(r, key, fallback);
        return value > 0 && value <= 65535 ? value : fallback;
    };
    httpPort = port("http_port", httpPort);
    rtspPort = port("rtsp_port", rtspPort);
}

std::string OnvifState::SaveText() const
{
    // root owns the whole tree and frees it on return.
    JsonPtr root(json_object_new_object(), &json_object_put);
    json_object* r = root.get();
    Add(r, "hostname", hostname);
    const auto list = [r](const char* key) {
        json_object* array = json_object_new_array();
        json_object_object_add(r, key, array);
        return array;
    };
    json_object* userList = list("users");
    for (const OnvifUser& u : users) {
        json_object* o = json_object_new_object();
        Add(o, "name", u.name);
        Add(o, "password", u.password);
        Add(o, "level", u.level);
        json_object_array_add(userList, o);
    }
    json_object* imagingList = list("imaging");
    for (const OnvifImaging& i : imaging) {
        json_object* o = json_object_new_object();
        Add(o, "brightness", i.brightness);
        Add(o, "contrast", i.contrast);
        Add(o, "saturation", i.saturation);
        Add(o, "sharpness", i.sharpness);
        json_object_array_add(imagingList, o);
    }
    json_object* encoderList = list("encoders");
    for (const OnvifEncoder& e : encoders) {
        json_object* o = json_object_new_object();
        Add(o, "codec", e.codec);
        Add(o, "width", e.width);
        Add(o, "height", e.height);
        Add(o, "frame_rate", e.frameRate);
        Add(o, "kbps", e.kbps);
        Add(o, "gop", e.gop);
        json_object_array_add(encoderList, o);
    }
    json_object* osdList = list("osds");
    for (const OnvifOsd& osd : osds) {
        json_object* o = json_object_new_object();
        Add(o, "token", osd.token);
        Add(o, "video_source", osd.videoSource);
        Add(o, "text_type", osd.textType);
        Add(o, "text", osd.text);
        Add(o, "x", osd.x);
        Add(o, "y", osd.y);
        json_object_array_add(osdList, o);
    }
    Add(r, "ntp", ntp);
    Add(r, "time_zone", timeZone);
    Add(r, "daylight_savings", daylightSavings);
    json_object_object_add(r, "manual_offset", json_object_new_int64(manualOffset));
    Add(r, "ntp_from_dhcp", ntpFromDhcp);
    json_object* serverList = list("ntp_servers");
    for (const std::string& server : ntpServers)
        json_object_array_add(serverList, json_object_new_string(server.c_str()));
    Add(r, "firmware", firmware);
    Add(r, "http_port", httpPort);
    Add(r, "rtsp_port", rtspPort);
    // The JSON text belongs to root, so it is copied into the returned string before root is
    // released.
    return json_object_to_json_string_ext(r, JSON_C_TO_STRING_PLAIN);
}

std::int64_t OnvifState::ZoneOffset(const std::string& posixZone)
{
    // "NAME[+-]hh[:mm]...": the name, then hours west of UTC.
    std::size_t at = 0;
    // A quoted name such as "<+03>" runs to the closing '>'; if there is no '>', the rest of the
    // string is skipped.
    if (at < posixZone.size() && posixZone[at] == '<') {
        at = posixZone.find('>');
        at = at == std::string::npos ? posixZone.size() : at + 1;
    } else {
        while (at < posixZone.size() && std::isalpha(static_cast<unsigned char>(posixZone[at])))
            ++at;
    }
    // POSIX offsets count hours west, so no sign or '+' gives a negative result and '-' a positive
    // one: "EST5" yields -18000 and "CET-1" yields 3600.
    int sign = -1;
    if (at < posixZone.size() && (posixZone[at] == '+' || posixZone[at] == '-'))
        sign = posixZone[at++] == '-' ? 1 : -1;
    int hours = 0;
    int minutes = 0;
    // Digit reading stops once hours reaches 100, which keeps long digit runs from overflowing.
    for (; at < posixZone.size() && std::isdigit(static_cast<unsigned char>(posixZone[at])) && hours < 100; ++at)
        hours = hours * 10 + (posixZone[at] - '0');
    // Minutes need ':' followed by two digits: "IST-5:30" gives 5*3600+30*60 = 19800. Values over
    // 59 become 0.
    if (at + 2 < posixZone.size() && posixZone[at] == ':' &&
        std::isdigit(static_cast<unsigned char>(posixZone[at + 1])) &&
        std::isdigit(static_cast<unsigned char>(posixZone[at + 2]))) {
        minutes = (posixZone[at + 1] - '0') * 10 + (posixZone[at + 2] - '0');
        if (minutes < 0 || minutes > 59)
            minutes = 0;
    }
    // Hours over 24 give offset 0, the same result as a string with no offset digits.
    if (hours > 24)
        return 0;
    return sign * (hours * 3600 + minutes * 60);
}
