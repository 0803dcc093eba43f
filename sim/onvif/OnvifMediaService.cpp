/*
 * Answers ONVIF media (ver10) SOAP operations for the simulated camera by looking up the operation
 * name in a fixed table and running a handler that reads or changes OnvifContext state and returns
 * the response body. Profiles map onto the encoder list, two per channel: an even index is the
 * main stream and an odd index the sub stream. Encoders whose codec is not H264 are left out of
 * every encoder configuration this service reports. Unknown tokens or bad settings throw
 * OnvifFault, and setters change state only after validation and then set stateChanged.
 */
#include "sim/onvif/OnvifMediaService.h"

#include "net/XmlEscape.h"

#include "sim/onvif/SoapReply.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace {

using Handler = std::function<std::string(OnvifContext&, const SoapRequest&)>;

// The channel count comes from the imaging list, which holds one entry per channel.
int Channels(const OnvifContext& c)
{
    return static_cast<int>(c.state.imaging.size());
}

// The profile count is the encoder count, because each encoder backs exactly one profile.
int Profiles(const OnvifContext& c)
{
    return static_cast<int>(c.state.encoders.size());
}

// "%g" prints short forms, so 0.9 gives "0.9" and -1 gives "-1", which suits the OSD position
// attributes.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Media1 knows no H.265: such an encoder has no configuration here.
bool Media1Encoder(const OnvifEncoder& encoder)
{
    return encoder.codec == "H264";
}

// The index must be inside the encoder list; callers get it from a loop bound or from
// ProfileIndex/EncoderIndex. Quality, multicast and session timeout are fixed values. The GOP
// always goes into an H264 element, since only H264 encoders reach this function.
std::string EncoderConfiguration(const OnvifContext& c, int index)
{
    const OnvifEncoder& e = c.state.encoders[static_cast<std::size_t>(index)];
    return "<tt:Name>" + OnvifTokens::Encoder(index) + "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" + e.codec +
           "</tt:Encoding><tt:Resolution><tt:Width>" + std::to_string(e.width) + "</tt:Width><tt:Height>" +
           std::to_string(e.height) +
           "</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality><tt:RateControl><tt:FrameRateLimit>" +
           std::to_string(e.frameRate) +
           "</tt:FrameRateLimit><tt:EncodingInterval>1</tt:EncodingInterval>"
           "<tt:BitrateLimit>" +
           std::to_string(e.kbps) + "</tt:BitrateLimit></tt:RateControl><tt:H264><tt:GovLength>" +
           std::to_string(e.gop) +
           "</tt:GovLength><tt:H264Profile>Main</tt:H264Profile></tt:H264><tt:Multicast><tt:Address><tt:Type>IPv4"
           "</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address><tt:Port>0</tt:Port><tt:TTL>1</tt:TTL>"
           "<tt:AutoStart>false</tt:AutoStart></tt:Multicast><tt:SessionTimeout>PT60S</tt:SessionTimeout>";
}

std::string Profile(const OnvifContext& c, int index, const char* element)
{
    // There are two profiles per channel: index 3 gives channel 1 and the name "Sub2", while index
    // 0 gives channel 0 and "Main1".
    const int channel = index / 2;
    // The use count of 2 in the source configuration matches the two profiles that share each
    // channel.
    std::string body = std::string("<") + element + " token=\"" + OnvifTokens::Profile(index) +
                       "\" fixed=\"true\"><tt:Name>" + (index % 2 ? "Sub" : "Main") + std::to_string(channel + 1) +
                       "</tt:Name><tt:VideoSourceConfiguration token=\"" + OnvifTokens::SourceConfig(channel) + "\">" +
                       OnvifMediaService::VideoSourceConfiguration(channel, 2) + "</tt:VideoSourceConfiguration>";
    if (Media1Encoder(c.state.encoders[static_cast<std::size_t>(index)])) {
        body += "<tt:VideoEncoderConfiguration token=\"" + OnvifTokens::Encoder(index) + "\">" +
                EncoderConfiguration(c, index) + "</tt:VideoEncoderConfiguration>";
    }
    return body + "</" + element + ">";
}

std::string GetProfiles(OnvifContext& c, const SoapRequest&)
{
    std::string body = "<trt:GetProfilesResponse>";
    for (int i = 0; i < Profiles(c); ++i)
        body += Profile(c, i, "trt:Profiles");
    return body + "</trt:GetProfilesResponse>";
}

std::string GetProfile(OnvifContext& c, const SoapRequest& r)
{
    // ProfileIndex throws NoProfile for an unknown or missing token, so Profile never sees an
    // index outside the list.
    const int index = OnvifMediaService::ProfileIndex(c, SoapRequest::Text(r.Body(), "ProfileToken"));
    return "<trt:GetProfileResponse>" + Profile(c, index, "trt:Profile") + "</trt:GetProfileResponse>";
}

std::string GetStreamUri(OnvifContext& c, const SoapRequest& r)
{
    const int index = OnvifMediaService::ProfileIndex(c, SoapRequest::Text(r.Body(), "ProfileToken"));
    // An empty protocol is accepted, and only a named protocol other than UDP, TCP or RTSP is
    // refused. Every accepted transport gets the same address.
    const std::string protocol = SoapRequest::Text(r.Body(), "StreamSetup/Transport/Protocol");
    // Multicast is checked first, so a multicast request fails even when it names an allowed
    // protocol.
    if (SoapRequest::Text(r.Body(), "StreamSetup/Stream") == "RTP-Multicast")
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidStreamSetup", "multicast is not offered");
    if (!protocol.empty() && protocol != "UDP" && protocol != "TCP" && protocol != "RTSP")
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidStreamSetup", "transport not offered");
    return "<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>" + XmlEscape(OnvifMediaService::StreamUri(c, index)) +
           "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false"
           "</tt:InvalidAfterReboot><tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></trt:GetStreamUriResponse>";
}

std::string GetVideoSources(OnvifContext& c, const SoapRequest&)
{
    std::string body = "<trt:GetVideoSourcesResponse>";
    for (int channel = 0; channel < Channels(c); ++channel) {
        // Each channel's source reports the frame rate of its main profile (encoder index
        // channel*2), but always a 1920x1080 resolution, whatever size the encoder has.
        const OnvifEncoder& main = c.state.encoders[static_cast<std::size_t>(channel * 2)];
        body += "<trt:VideoSources token=\"" + OnvifTokens::Source(channel) + "\"><tt:Framerate>" +
                std::to_string(main.frameRate) +
                "</tt:Framerate><tt:Resolution><tt:Width>1920</tt:Width>"
                "<tt:Height>1080</tt:Height></tt:Resolution></trt:VideoSources>";
    }
    return body + "</trt:GetVideoSourcesResponse>";
}

std::string GetVideoSourceConfigurations(OnvifContext& c, const SoapRequest&)
{
    std::string body = "<trt:GetVideoSourceConfigurationsResponse>";
    for (int channel = 0; channel < Channels(c); ++channel) {
        body += "<trt:Configurations token=\"" + OnvifTokens::SourceConfig(channel) + "\">" +
                OnvifMediaService::VideoSourceConfiguration(channel, 2) + "</trt:Configurations>";
    }
    return body + "</trt:GetVideoSourceConfigurationsResponse>";
}

std::string GetVideoEncoderConfigurations(OnvifContext& c, const SoapRequest&)
{
    std::string body = "<trt:GetVideoEncoderConfigurationsResponse>";
    for (int i = 0; i < Profiles(c); ++i) {
        // Skipping H.265 encoders leaves gaps in the listed indices: with every main encoder on
        // H.265, only the odd indices 1, 3 and so on appear.
        if (Media1Encoder(c.state.encoders[static_cast<std::size_t>(i)])) {
            body += "<trt:Configurations token=\"" + OnvifTokens::Encoder(i) + "\">" + EncoderConfiguration(c, i) +
                    "</trt:Configurations>";
        }
    }
    return body + "</trt:GetVideoEncoderConfigurationsResponse>";
}

std::string GetVideoEncoderConfiguration(OnvifContext& c, const SoapRequest& r)
{
    const int index = OnvifMediaService::EncoderIndex(c, SoapRequest::Text(r.Body(), "ConfigurationToken"));
    // A token naming an H.265 encoder is valid, but it is refused here with NoConfig, which points
    // the client at media2.
    if (!Media1Encoder(c.state.encoders[static_cast<std::size_t>(index)]))
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoConfig", "an H.265 encoder: use media2");
    return "<trt:GetVideoEncoderConfigurationResponse><trt:Configuration token=\"" + OnvifTokens::Encoder(index) +
           "\">" + EncoderConfiguration(c, index) + "</trt:Configuration></trt:GetVideoEncoderConfigurationResponse>";
}

std::string SetVideoEncoderConfiguration(OnvifContext& c, const SoapRequest& r)
{
    // The target encoder is named by the Configuration element's token attribute, not by a child
    // element.
    const pugi::xml_node node = SoapRequest::Child(r.Body(), "Configuration");
    const int index = OnvifMediaService::EncoderIndex(c, node.attribute("token").value());
    // Reading starts from the stored encoder, so omitted fields keep their values. GovLength is
    // read here because it sits under the H264 element that only this service uses. Nothing is
    // stored until SetEncoder has validated the whole result.
    OnvifEncoder next = OnvifMediaService::ReadEncoder(node, c.state.encoders[static_cast<std::size_t>(index)]);
    if (!SoapRequest::Text(node, "H264/GovLength").empty())
        next.gop = std::atoi(SoapRequest::Text(node, "H264/GovLength").c_str());
    OnvifMediaService::SetEncoder(c, index, next);
    return "<trt:SetVideoEncoderConfigurationResponse/>";
}

std::string GetOSDs(OnvifContext& c, const SoapRequest& r)
{
    // An empty ConfigurationToken lists every OSD; otherwise only the OSDs bound to that source
    // configuration are listed.
    return "<trt:GetOSDsResponse>" +
           OnvifMediaService::Osds(c, "trt:OSDs", SoapRequest::Text(r.Body(), "ConfigurationToken")) +
           "</trt:GetOSDsResponse>";
}

std::string SetOSD(OnvifContext& c, const SoapRequest& r)
{
    // SetOsd throws on an unknown token or bad settings, and then leaves every OSD unchanged.
    OnvifMediaService::SetOsd(c, SoapRequest::Child(r.Body(), "OSD"));
    return "<trt:SetOSDResponse/>";
}

std::string GetServiceCapabilities(OnvifContext&, const SoapRequest&)
{
    // The capabilities are fixed: no snapshot, no multicast, RTSP over TCP, and OSDs offered.
    return "<trt:GetServiceCapabilitiesResponse><trt:Capabilities SnapshotUri=\"false\" OSD=\"true\">"
           "<trt:ProfileCapabilities MaximumNumberOfProfiles=\"32\"/><trt:StreamingCapabilities RTPMulticast=\"false\""
           " RTP_RTSP_TCP=\"true\"/></trt:Capabilities></trt:GetServiceCapabilitiesResponse>";
}

const std::map<std::string, Handler>& Handlers()
{
    // The table is built once on first use, and lookup is by the exact operation name.
    static const std::map<std::string, Handler> handlers = {
        {"GetServiceCapabilities", GetServiceCapabilities},
        {"GetProfiles", GetProfiles},
        {"GetProfile", GetProfile},
        {"GetStreamUri", GetStreamUri},
        {"GetVideoSources", GetVideoSources},
        {"GetVideoSourceConfigurations", GetVideoSourceConfigurations},
        {"GetVideoEncoderConfigurations", GetVideoEncoderConfigurations},
        {"GetVideoEncoderConfiguration", GetVideoEncoderConfiguration},
        {"SetVideoEncoderConfiguration", SetVideoEncoderConfiguration},
        {"GetOSDs", GetOSDs},
        {"SetOSD", SetOSD},
    };
    return handlers;
}

} // namespace

// The bounds are 1920x1080 for every channel. The use count comes from the caller, and 2 is passed
// here because two profiles use each source.
std::string OnvifMediaService::VideoSourceConfiguration(int channel, int useCount)
{
    return "<tt:Name>Source" + std::to_string(channel + 1) + "</tt:Name><tt:UseCount>" + std::to_string(useCount) +
           "</tt:UseCount><tt:SourceToken>" + OnvifTokens::Source(channel) +
           "</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/>";
}

std::string OnvifMediaService::Osd(const OnvifOsd& osd)
{
    // Any text type other than "Plain" is written as a date and time with fixed formats. Only the
    // plain text is escaped.
    const std::string text = osd.textType == "Plain" ? "<tt:PlainText>" + XmlEscape(osd.text) + "</tt:PlainText>"
                                                     : "<tt:DateFormat>yyyy-MM-dd</tt:DateFormat>"
                                                       "<tt:TimeFormat>HH:mm:ss</tt:TimeFormat>";
    return "<tt:VideoSourceConfigurationToken>" + osd.videoSource +
           "</tt:VideoSourceConfigurationToken><tt:Type>Text</tt:Type><tt:Position><tt:Type>Custom</tt:Type>"
           "<tt:Pos x=\"" +
           Number(osd.x) + "\" y=\"" + Number(osd.y) + "\"/></tt:Position><tt:TextString><tt:Type>" + osd.textType +
           "</tt:Type>" + text + "</tt:TextString>";
}

std::string OnvifMediaService::Osds(OnvifContext& c, const std::string& element, const std::string& configuration)
{
    std::string body;
    // Output follows the order of the stored OSD list.
    for (const OnvifOsd& osd : c.state.osds) {
        if (configuration.empty() || configuration == osd.videoSource)
            body += "<" + element + " token=\"" + osd.token + "\">" + Osd(osd) + "</" + element + ">";
    }
    return body;
}

void OnvifMediaService::SetOsd(OnvifContext& c, pugi::xml_node node)
{
    const std::string token = node.attribute("token").value();
    const auto it =
        std::find_if(c.state.osds.begin(), c.state.osds.end(), [&](const OnvifOsd& osd) { return osd.token == token; });
    if (it == c.state.osds.end())
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoConfig", "no such OSD");
    // The changes go onto a copy, so a failed check below leaves the stored OSD as it was.
    OnvifOsd next = *it;
    const std::string type = SoapRequest::Text(node, "TextString/Type");
    const pugi::xml_node pos = SoapRequest::Child(SoapRequest::Child(node, "Position"), "Pos");
    // Any type other than Plain is stored as DateAndTime. The check below still refuses types that
    // are neither, so this mapping only matters once validation passes.
    next.textType = type == "Plain" ? "Plain" : "DateAndTime";
    // The text is replaced on every call and becomes empty when PlainText is absent, even for a
    // date-and-time OSD.
    next.text = SoapRequest::Text(node, "TextString/PlainText");
    if (pos) {
        // A Pos element without an x or y attribute yields the default 2, which fails the range
        // check below. Without any Pos element the old position stays.
        next.x = pos.attribute("x").as_double(2);
        next.y = pos.attribute("y").as_double(2);
    }
    // Positions must lie in -1..1 on both axes and plain text may be at most 64 bytes. For
    // example, x="1.2" faults with ConfigModify.
    if (SoapRequest::Text(node, "Type") != "Text" || (type != "Plain" && type != "DateAndTime") ||
        next.text.size() > 64 || next.x < -1 || next.x > 1 || next.y < -1 || next.y > 1)
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:ConfigModify", "unsupported OSD settings");
    *it = next;
    c.stateChanged = true;
}

std::string OnvifMediaService::StreamUri(const OnvifContext& c, int profile)
{
    return "rtsp://" + c.net.ip + ":" + std::to_string(c.state.rtspPort) + OnvifTokens::StreamPath(profile);
}

int OnvifMediaService::ProfileIndex(const OnvifContext& c, const std::string& token)
{
    // IndexOf takes the token prefix and uses the profile count as its bound; a negative result
    // means no match.
    const int index = OnvifTokens::IndexOf(token, "profile", Profiles(c));
    if (index < 0)
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoProfile", "no such profile");
    return index;
}

int OnvifMediaService::EncoderIndex(const OnvifContext& c, const std::string& token)
{
    // Encoder tokens are bounded by the profile count, since each profile has exactly one encoder.
    const int index = OnvifTokens::IndexOf(token, "venc", Profiles(c));
    if (index < 0)
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoConfig", "no such encoder configuration");
    return index;
}

OnvifEncoder OnvifMediaService::ReadEncoder(pugi::xml_node node, OnvifEncoder current)
{
    // Empty or absent text leaves the field alone. atoi turns non-numeric text into 0, which
    // ValidEncoder later refuses for every field set here.
    const auto set = [node](const char* path, int& value) {
        const std::string text = SoapRequest::Text(node, path);
        if (!text.empty())
            value = std::atoi(text.c_str());
    };
    // The codec is copied as sent; ValidEncoder later accepts only H264 or H265.
    const std::string codec = SoapRequest::Text(node, "Encoding");
    if (!codec.empty())
        current.codec = codec;
    set("Resolution/Width", current.width);
    set("Resolution/Height", current.height);
    set("RateControl/FrameRateLimit", current.frameRate);
    set("RateControl/BitrateLimit", current.kbps);
    return current;
}

void OnvifMediaService::SetEncoder(OnvifContext& c, int index, const OnvifEncoder& encoder)
{
    // The whole encoder is validated together, so a single field out of range refuses the request
    // and keeps the old settings.
    if (!OnvifState::ValidEncoder(encoder))
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:ConfigModify", "encoder settings out of range");
    c.state.encoders[static_cast<std::size_t>(index)] = encoder;
    c.stateChanged = true;
}

std::optional<std::string> OnvifMediaService::Handle(OnvifContext& context, const SoapRequest& request)
{
    // An operation missing from this table yields nullopt rather than a fault.
    const auto it = Handlers().find(request.Operation());
    if (it == Handlers().end())
        return std::nullopt;
    return it->second(context, request);
}
