/*
 * Builds the SOAP bodies for the media-service calls and reads their replies into the OnvifTypes
 * structures. Each request function starts from Make, which gives an OnvifRequest whose body
 * element is the operation in the service's namespace. Operation parameters are then added with
 * AddOwn, which takes the service's prefix, and schema elements with OnvifRequest::Add under
 * "tt:". Each reader first checks the reply element with IsMedia. It then clears the output and
 * fills it from the elements found. Where media1 and media2 differ (child elements against
 * attributes, or a Configurations wrapper), the writers branch on the service and the readers look
 * for both shapes.
 */
#include "onvif/OnvifMediaMessages.h"

#include "onvif/OnvifNamespaces.h"
#include "onvif/XmlReader.h"

#include <sstream>

namespace OnvifMediaMessages {
namespace {

using OnvifNs::kSchema;
using X = XmlReader;

// Either media service: its own elements match in either namespace, since
// the reply's namespace already tells which service answered.
constexpr const char* kAnyMedia = nullptr;

Request Make(OnvifService service, std::string_view operation)
{
    return std::make_unique<OnvifRequest>(service, operation);
}

// Accepts either media namespace, so a reader cannot tell media1 from media2 by the response name.
// The shape checks inside each reader make that choice.
bool IsMedia(pugi::xml_node node, std::string_view local)
{
    return X::Is(node, OnvifNs::kMedia, local) || X::Is(node, OnvifNs::kMedia2, local);
}

// Uses the stream's default formatting: six significant digits, no trailing zeros. For example,
// 1920 gives "1920", 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

void AddResolution(pugi::xml_node parent, const OnvifResolution& resolution)
{
    pugi::xml_node node = OnvifRequest::Add(parent, "tt:Resolution");
    OnvifRequest::Add(node, "tt:Width", Number(resolution.width));
    OnvifRequest::Add(node, "tt:Height", Number(resolution.height));
}

// Width and Height are read from children in the schema namespace. Both the resolution element and
// its children are looked up through XmlReader.
OnvifResolution ReadResolution(pugi::xml_node node)
{
    OnvifResolution resolution;
    X::ChildInt(node, kSchema, "Width", &resolution.width);
    X::ChildInt(node, kSchema, "Height", &resolution.height);
    return resolution;
}

OnvifRange ReadRange(pugi::xml_node node)
{
    OnvifRange range;
    X::ChildDouble(node, kSchema, "Min", &range.min);
    X::ChildDouble(node, kSchema, "Max", &range.max);
    return range;
}

// "1 60" (media2 writes ranges and lists as attributes).
std::vector<double> Numbers(const char* text)
{
    // Parsing stops at the first token that is not a number, so "1 x 60" gives {1}. An empty
    // attribute text gives an empty vector.
    std::vector<double> numbers;
    std::istringstream in(text);
    double value = 0;
    while (in >> value)
        numbers.push_back(value);
    return numbers;
}

// Splits on whitespace, so "Main High" gives {"Main", "High"}.
std::vector<std::string> Words(const char* text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// Writes the whole Multicast block with an IPv4 address type each time it is called, even when the
// address is empty.
void AddMulticast(pugi::xml_node parent, const OnvifVideoEncoderConfiguration& value)
{
    pugi::xml_node multicast = OnvifRequest::Add(parent, "tt:Multicast");
    pugi::xml_node address = OnvifRequest::Add(multicast, "tt:Address");
    OnvifRequest::Add(address, "tt:Type", "IPv4");
    OnvifRequest::Add(address, "tt:IPv4Address", value.multicastAddress);
    OnvifRequest::Add(multicast, "tt:Port", Number(value.multicastPort));
    OnvifRequest::Add(multicast, "tt:TTL", Number(value.multicastTtl));
    OnvifRequest::Add(multicast, "tt:AutoStart", value.multicastAutoStart ? "true" : "false");
}

// Without a Multicast element the output is left as it was. An empty IPv4Address also keeps the
// address already in the output.
void ReadMulticast(pugi::xml_node node, OnvifVideoEncoderConfiguration* out)
{
    const pugi::xml_node multicast = X::Child(node, kSchema, "Multicast");
    if (!multicast)
        return;
    const std::string address = X::ChildText(X::Child(multicast, kSchema, "Address"), kSchema, "IPv4Address");
    if (!address.empty())
        out->multicastAddress = address;
    X::ChildInt(multicast, kSchema, "Port", &out->multicastPort);
    X::ChildInt(multicast, kSchema, "TTL", &out->multicastTtl);
    X::ChildBool(multicast, kSchema, "AutoStart", &out->multicastAutoStart);
}

// Reads both layouts into one structure. The media1 codec children are read first, then the media2
// GovLength and Profile attributes. When both are present, the attribute values overwrite what the
// children gave.
OnvifVideoEncoderConfiguration ReadEncoder(pugi::xml_node node)
{
    OnvifVideoEncoderConfiguration out;
    out.token = node.attribute("token").value();
    out.name = X::ChildText(node, kSchema, "Name");
    out.encoding = X::ChildText(node, kSchema, "Encoding");
    out.resolution = ReadResolution(X::Child(node, kSchema, "Resolution"));
    X::ChildDouble(node, kSchema, "Quality", &out.quality);
    const pugi::xml_node rate = X::Child(node, kSchema, "RateControl");
    X::ChildInt(rate, kSchema, "FrameRateLimit", &out.frameRateLimit);
    X::ChildInt(rate, kSchema, "EncodingInterval", &out.encodingInterval);
    X::ChildInt(rate, kSchema, "BitrateLimit", &out.bitrateLimit);
    // media1 keeps GOP and profile in a codec element, media2 in attributes.
    for (const char* codec : {"H264", "MPEG4"}) {
        if (const pugi::xml_node detail = X::Child(node, kSchema, codec)) {
            X::ChildInt(detail, kSchema, "GovLength", &out.govLength);
            // Compares the text, not the pointer, to pick the profile element name: H264Profile
            // for H264, Mpeg4Profile for MPEG4.
            out.profile = X::ChildText(detail, kSchema, codec == std::string("H264") ? "H264Profile" : "Mpeg4Profile");
        }
    }
    X::AttributeInt(node, "GovLength", &out.govLength);
    if (node.attribute("Profile"))
        out.profile = node.attribute("Profile").value();
    ReadMulticast(node, &out);
    // An empty SessionTimeout keeps the structure's default value instead of an empty string.
    const std::string timeout = X::ChildText(node, kSchema, "SessionTimeout");
    if (!timeout.empty())
        out.sessionTimeout = timeout;
    return out;
}

// The Bounds rectangle is read from attributes x, y, width and height, not from child elements.
OnvifVideoSourceConfiguration ReadSource(pugi::xml_node node)
{
    OnvifVideoSourceConfiguration out;
    out.token = node.attribute("token").value();
    out.name = X::ChildText(node, kSchema, "Name");
    out.sourceToken = X::ChildText(node, kSchema, "SourceToken");
    const pugi::xml_node bounds = X::Child(node, kSchema, "Bounds");
    X::AttributeInt(bounds, "x", &out.x);
    X::AttributeInt(bounds, "y", &out.y);
    X::AttributeInt(bounds, "width", &out.width);
    X::AttributeInt(bounds, "height", &out.height);
    return out;
}

// The OSD element takes the service's own prefix, and its fields go in the tt schema. Pos is
// written only for position "Custom", so "UpperLeft" writes just the position Type. TextString is
// written only for type "Text", and PlainText only when textType is "Plain".
void AddOsd(const OnvifRequest& request, pugi::xml_node parent, const OnvifOsdConfig& value)
{
    pugi::xml_node osd = request.AddOwn(parent, "OSD");
    osd.append_attribute("token") = value.token.c_str();
    OnvifRequest::Add(osd, "tt:VideoSourceConfigurationToken", value.videoSourceConfigurationToken);
    OnvifRequest::Add(osd, "tt:Type", value.type);
    pugi::xml_node position = OnvifRequest::Add(osd, "tt:Position");
    OnvifRequest::Add(position, "tt:Type", value.position);
    if (value.position == "Custom") {
        pugi::xml_node pos = OnvifRequest::Add(position, "tt:Pos");
        pos.append_attribute("x") = value.x;
        pos.append_attribute("y") = value.y;
    }
    if (value.type == "Text") {
        pugi::xml_node text = OnvifRequest::Add(osd, "tt:TextString");
        OnvifRequest::Add(text, "tt:Type", value.textType);
        if (value.textType == "Plain")
            OnvifRequest::Add(text, "tt:PlainText", value.plainText);
    }
}

// Collects the text of every schema-namespace child with this local name, in document order.
std::vector<std::string> ChildTexts(pugi::xml_node parent, std::string_view local)
{
    std::vector<std::string> texts;
    for (pugi::xml_node node : X::Children(parent, kSchema, local))
        texts.push_back(X::Text(node));
    return texts;
}

// Builds one options entry for a media1 codec element. QualityRange comes from the shared options
// element and applies to every codec. Resolutions, frame rate, GOP range and profiles come from
// the codec element itself. Any encoding other than H264 looks for Mpeg4ProfilesSupported.
void ReadMedia1Codec(pugi::xml_node options, pugi::xml_node codec, std::string encoding,
                     std::vector<OnvifEncoderOptions>* out)
{
    OnvifEncoderOptions item;
    item.encoding = std::move(encoding);
    item.quality = ReadRange(X::Child(options, kSchema, "QualityRange"));
    for (pugi::xml_node resolution : X::Children(codec, kSchema, "ResolutionsAvailable"))
        item.resolutions.push_back(ReadResolution(resolution));
    item.frameRate = ReadRange(X::Child(codec, kSchema, "FrameRateRange"));
    item.govLength = ReadRange(X::Child(codec, kSchema, "GovLengthRange"));
    item.profiles = ChildTexts(codec, item.encoding == "H264" ? "H264ProfilesSupported" : "Mpeg4ProfilesSupported");
    // Bit rates sit in the extension, per codec.
    const pugi::xml_node extension = X::Child(X::Child(options, kSchema, "Extension"), kSchema, X::LocalName(codec));
    item.bitrate = ReadRange(X::Child(extension, kSchema, "BitrateRange"));
    out->push_back(item);
}

} // namespace

// Media2 takes a Type filter. "All" asks for every configuration type of each profile.
Request GetProfiles(OnvifService service)
{
    Request request = Make(service, "GetProfiles");
    if (service == OnvifService::Media2)
        request->AddOwn(request->Body(), "Type", "All");
    return request;
}

Request GetVideoSources()
{
    return Make(OnvifService::Media, "GetVideoSources");
}

Request GetVideoEncoderConfigurations(OnvifService service)
{
    return Make(service, "GetVideoEncoderConfigurations");
}

// With an empty token, the ConfigurationToken element is left out entirely.
Request GetVideoEncoderConfigurationOptions(OnvifService service, const std::string& configurationToken)
{
    Request request = Make(service, "GetVideoEncoderConfigurationOptions");
    if (!configurationToken.empty())
        request->AddOwn(request->Body(), "ConfigurationToken", configurationToken);
    return request;
}

// Children are serialized in the order they are appended, so the order of these steps is the
// element order the device receives. Media2 carries GovLength and Profile as attributes, and only
// when they are set. It also leaves out EncodingInterval and writes Quality after Multicast.
// Media1 writes Quality after the resolution, adds the codec block and SessionTimeout, and puts a
// ForcePersistence element next to Configuration.
Request SetVideoEncoderConfiguration(OnvifService service, const OnvifVideoEncoderConfiguration& value)
{
    Request request = Make(service, "SetVideoEncoderConfiguration");
    pugi::xml_node config = request->AddOwn(request->Body(), "Configuration");
    config.append_attribute("token") = value.token.c_str();
    const bool media2 = service == OnvifService::Media2;
    if (media2) {
        if (value.govLength > 0)
            config.append_attribute("GovLength") = value.govLength;
        if (!value.profile.empty())
            config.append_attribute("Profile") = value.profile.c_str();
    }
    OnvifRequest::Add(config, "tt:Name", value.name);
    OnvifRequest::Add(config, "tt:UseCount", "1");
    OnvifRequest::Add(config, "tt:Encoding", value.encoding);
    AddResolution(config, value.resolution);
    if (!media2)
        OnvifRequest::Add(config, "tt:Quality", Number(value.quality));
    pugi::xml_node rate = OnvifRequest::Add(config, "tt:RateControl");
    OnvifRequest::Add(rate, "tt:FrameRateLimit", Number(value.frameRateLimit));
    if (!media2)
        OnvifRequest::Add(rate, "tt:EncodingInterval", Number(value.encodingInterval));
    OnvifRequest::Add(rate, "tt:BitrateLimit", Number(value.bitrateLimit));
    if (!media2 && (value.encoding == "H264" || value.encoding == "MPEG4")) {
        const bool h264 = value.encoding == "H264";
        pugi::xml_node codec = OnvifRequest::Add(config, h264 ? "tt:H264" : "tt:MPEG4");
        OnvifRequest::Add(codec, "tt:GovLength", Number(value.govLength));
        // An empty profile falls back to "Main" for H264 or "SP" for MPEG4, so the codec block
        // always carries a profile.
        OnvifRequest::Add(codec, h264 ? "tt:H264Profile" : "tt:Mpeg4Profile",
                          value.profile.empty() ? (h264 ? "Main" : "SP") : value.profile);
    }
    AddMulticast(config, value);
    if (media2) {
        OnvifRequest::Add(config, "tt:Quality", Number(value.quality));
    } else {
        OnvifRequest::Add(config, "tt:SessionTimeout", value.sessionTimeout);
        request->AddOwn(request->Body(), "ForcePersistence", "true");
    }
    return request;
}

// Media2 names only the protocol. Media1 needs a StreamSetup with stream type RTP-Unicast and RTSP
// transport. In both shapes ProfileToken is appended last.
Request GetStreamUri(OnvifService service, const std::string& profileToken)
{
    Request request = Make(service, "GetStreamUri");
    if (service == OnvifService::Media2) {
        request->AddOwn(request->Body(), "Protocol", "RTSP");
    } else {
        pugi::xml_node setup = request->AddOwn(request->Body(), "StreamSetup");
        OnvifRequest::Add(setup, "tt:Stream", "RTP-Unicast");
        OnvifRequest::Add(OnvifRequest::Add(setup, "tt:Transport"), "tt:Protocol", "RTSP");
    }
    request->AddOwn(request->Body(), "ProfileToken", profileToken);
    return request;
}

Request GetSnapshotUri(OnvifService service, const std::string& profileToken)
{
    Request request = Make(service, "GetSnapshotUri");
    request->AddOwn(request->Body(), "ProfileToken", profileToken);
    return request;
}

Request GetOsds(OnvifService service, const std::string& configurationToken)
{
    Request request = Make(service, "GetOSDs");
    if (!configurationToken.empty())
        request->AddOwn(request->Body(), "ConfigurationToken", configurationToken);
    return request;
}

Request GetOsdOptions(OnvifService service, const std::string& configurationToken)
{
    Request request = Make(service, "GetOSDOptions");
    request->AddOwn(request->Body(), "ConfigurationToken", configurationToken);
    return request;
}

Request SetOsd(OnvifService service, const OnvifOsdConfig& value)
{
    Request request = Make(service, "SetOSD");
    AddOsd(*request, request->Body(), value);
    return request;
}

Request CreateOsd(OnvifService service, const OnvifOsdConfig& value)
{
    Request request = Make(service, "CreateOSD");
    AddOsd(*request, request->Body(), value);
    return request;
}

Request DeleteOsd(OnvifService service, const std::string& osdToken)
{
    Request request = Make(service, "DeleteOSD");
    request->AddOwn(request->Body(), "OSDToken", osdToken);
    return request;
}

// Replaces the output only once the response name matches. A missing fixed attribute reads as
// false.
bool ReadProfiles(pugi::xml_node response, std::vector<OnvifProfile>* out)
{
    if (!IsMedia(response, "GetProfilesResponse"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kAnyMedia, "Profiles")) {
        OnvifProfile profile;
        profile.token = node.attribute("token").value();
        profile.fixed = node.attribute("fixed").as_bool();
        profile.name = X::ChildText(node, kAnyMedia, "Name");
        // media1: configurations are the profile's children; media2: inside Configurations.
        const pugi::xml_node media2 = X::Child(node, kAnyMedia, "Configurations");
        const pugi::xml_node source =
            media2 ? X::Child(media2, kAnyMedia, "VideoSource") : X::Child(node, kSchema, "VideoSourceConfiguration");
        const pugi::xml_node encoder =
            media2 ? X::Child(media2, kAnyMedia, "VideoEncoder") : X::Child(node, kSchema, "VideoEncoderConfiguration");
        // A profile without a source or encoder element keeps the default-constructed
        // configuration in that field.
        if (source)
            profile.videoSource = ReadSource(source);
        if (encoder)
            profile.videoEncoder = ReadEncoder(encoder);
        out->push_back(profile);
    }
    return true;
}

bool ReadVideoSources(pugi::xml_node response, std::vector<OnvifVideoSource>* out)
{
    if (!IsMedia(response, "GetVideoSourcesResponse"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kAnyMedia, "VideoSources")) {
        OnvifVideoSource source;
        source.token = node.attribute("token").value();
        X::ChildDouble(node, kSchema, "Framerate", &source.framerate);
        source.resolution = ReadResolution(X::Child(node, kSchema, "Resolution"));
        out->push_back(source);
    }
    return true;
}

bool ReadVideoEncoderConfigurations(pugi::xml_node response, std::vector<OnvifVideoEncoderConfiguration>* out)
{
    if (!IsMedia(response, "GetVideoEncoderConfigurationsResponse"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kAnyMedia, "Configurations"))
        out->push_back(ReadEncoder(node));
    return true;
}

bool ReadVideoEncoderConfigurationOptions(pugi::xml_node response, std::vector<OnvifEncoderOptions>* out)
{
    if (!IsMedia(response, "GetVideoEncoderConfigurationOptionsResponse"))
        return false;
    out->clear();
    // Each Options element is read as media2 when it has an Encoding child, giving one entry per
    // Options. Otherwise it is read as media1, where one Options can hold several codec elements.
    for (pugi::xml_node options : X::Children(response, kAnyMedia, "Options")) {
        if (const pugi::xml_node encoding = X::Child(options, kSchema, "Encoding")) { // media2: one set per codec
            OnvifEncoderOptions item;
            item.encoding = X::Text(encoding);
            item.quality = ReadRange(X::Child(options, kSchema, "QualityRange"));
            for (pugi::xml_node resolution : X::Children(options, kSchema, "ResolutionsAvailable"))
                item.resolutions.push_back(ReadResolution(resolution));
            item.bitrate = ReadRange(X::Child(options, kSchema, "BitrateRange"));
            // GovLengthRange such as "1 60" becomes min 1, max 60. Any other count of numbers
            // leaves the range unset.
            const std::vector<double> gov = Numbers(options.attribute("GovLengthRange").value());
            if (gov.size() == 2)
                item.govLength = {gov[0], gov[1]};
            // The first and last listed rates become min and max, so "5 10 15 25" gives 5 to 25.
            const std::vector<double> rates = Numbers(options.attribute("FrameRatesSupported").value());
            if (!rates.empty())
                item.frameRate = {rates.front(), rates.back()};
            item.profiles = Words(options.attribute("ProfilesSupported").value());
            out->push_back(item);
            continue;
        }
        // In media1 each codec element present adds its own entry, in the order JPEG, MPEG4, H264.
        for (const char* codec : {"JPEG", "MPEG4", "H264"})
            if (const pugi::xml_node node = X::Child(options, kSchema, codec))
                ReadMedia1Codec(options, node, codec, out);
    }
    return true;
}

// Serves both GetStreamUri and GetSnapshotUri. Media1 nests the address in MediaUri/Uri in the
// schema namespace, while media2 puts Uri directly in the response. An empty address returns
// false.
bool ReadUri(pugi::xml_node response, std::string* out)
{
    if (!IsMedia(response, "GetStreamUriResponse") && !IsMedia(response, "GetSnapshotUriResponse"))
        return false;
    const pugi::xml_node media1 = X::Child(response, kAnyMedia, "MediaUri");
    *out = media1 ? X::ChildText(media1, kSchema, "Uri") : X::ChildText(response, kAnyMedia, "Uri");
    return !out->empty();
}

// A missing Pos element gives x and y of 0. A missing TextString gives empty text fields.
bool ReadOsds(pugi::xml_node response, std::vector<OnvifOsdConfig>* out)
{
    if (!IsMedia(response, "GetOSDsResponse"))
        return false;
    out->clear();
    for (pugi::xml_node node : X::Children(response, kAnyMedia, "OSDs")) {
        OnvifOsdConfig osd;
        osd.token = node.attribute("token").value();
        osd.videoSourceConfigurationToken = X::ChildText(node, kSchema, "VideoSourceConfigurationToken");
        osd.type = X::ChildText(node, kSchema, "Type");
        const pugi::xml_node position = X::Child(node, kSchema, "Position");
        osd.position = X::ChildText(position, kSchema, "Type");
        const pugi::xml_node pos = X::Child(position, kSchema, "Pos");
        osd.x = pos.attribute("x").as_double();
        osd.y = pos.attribute("y").as_double();
        const pugi::xml_node text = X::Child(node, kSchema, "TextString");
        osd.textType = X::ChildText(text, kSchema, "Type");
        osd.plainText = X::ChildText(text, kSchema, "PlainText");
        out->push_back(osd);
    }
    return true;
}

bool ReadOsdOptions(pugi::xml_node response, OnvifOsdOptions* out)
{
    // The OSDOptions child is looked up before the name check, and both must pass. The output is
    // reset to defaults only after that.
    const pugi::xml_node options = X::Child(response, kAnyMedia, "OSDOptions");
    if (!IsMedia(response, "GetOSDOptionsResponse") || !options)
        return false;
    *out = {};
    // The OSD limit is the Total attribute of MaximumNumberOfOSDs. Without it, maximumOsds keeps
    // its default.
    X::AttributeInt(X::Child(options, kSchema, "MaximumNumberOfOSDs"), "Total", &out->maximumOsds);
    out->types = ChildTexts(options, "Type");
    out->positions = ChildTexts(options, "PositionOption");
    out->textTypes = ChildTexts(X::Child(options, kSchema, "TextOption"), "Type");
    return true;
}

// Returns false when the reply has no OSDToken, even if the response name matched.
bool ReadCreatedOsd(pugi::xml_node response, std::string* token)
{
    if (!IsMedia(response, "CreateOSDResponse"))
        return false;
    *token = X::ChildText(response, kAnyMedia, "OSDToken");
    return !token->empty();
}

} // namespace OnvifMediaMessages
