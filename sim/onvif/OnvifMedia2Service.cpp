/*
 * Implements the Media2 operations by looking up the operation name in a fixed table of handlers.
 * Each of these handlers builds its reply XML from the encoders, imaging channels and OSDs held in
 * the context. Profiles and encoders correspond one to one, with two profiles per video source
 * channel. Token lookups, encoder parsing and OSD rendering are delegated to OnvifMediaService, so
 * both media services read and change the same state.
 */
#include "sim/onvif/OnvifMedia2Service.h"

#include "net/XmlEscape.h"

#include "sim/onvif/OnvifMediaService.h"
#include "sim/onvif/SoapReply.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

using Handler = std::function<std::string(OnvifContext&, const SoapRequest&)>;

int Profiles(const OnvifContext& c)
{
    // One profile exists for each encoder, so the encoder count is also the profile count.
    return static_cast<int>(c.state.encoders.size());
}

std::string Encoder(const OnvifContext& c, int index, const char* element)
{
    const OnvifEncoder& e = c.state.encoders[static_cast<std::size_t>(index)];
    return std::string("<") + element + " token=\"" + OnvifTokens::Encoder(index) + "\" GovLength=\"" +
           std::to_string(e.gop) + "\" Profile=\"Main\"><tt:Name>" + OnvifTokens::Encoder(index) +
           "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>" + e.codec + "</tt:Encoding><tt:Resolution><tt:Width>" +
           std::to_string(e.width) + "</tt:Width><tt:Height>" + std::to_string(e.height) +
           "</tt:Height></tt:Resolution><tt:RateControl ConstantBitRate=\"false\">"
           "<tt:FrameRateLimit>" +
           std::to_string(e.frameRate) + "</tt:FrameRateLimit><tt:BitrateLimit>" + std::to_string(e.kbps) +
           "</tt:BitrateLimit></tt:RateControl><tt:Quality>5</tt:Quality></" + element + ">";
}

std::string Profile(const OnvifContext& c, int index)
{
    // Profiles come in pairs per channel, with even indexes named Main and odd ones Sub; index 3
    // gives channel 1 and the name "Sub2".
    const int channel = index / 2;
    return "<tr2:Profiles token=\"" + OnvifTokens::Profile(index) + "\" fixed=\"true\"><tr2:Name>" +
           (index % 2 ? "Sub" : "Main") + std::to_string(channel + 1) +
           "</tr2:Name><tr2:Configurations><tr2:VideoSource token=\"" + OnvifTokens::SourceConfig(channel) + "\">" +
           OnvifMediaService::VideoSourceConfiguration(channel, 2) + "</tr2:VideoSource>" +
           Encoder(c, index, "tr2:VideoEncoder") + "</tr2:Configurations></tr2:Profiles>";
}

std::string GetProfiles(OnvifContext& c, const SoapRequest& r)
{
    const std::string token = SoapRequest::Text(r.Body(), "Token");
    std::string body = "<tr2:GetProfilesResponse>";
    // A Token limits the reply to that one profile, resolved by ProfileIndex; without a Token,
    // every profile is listed.
    if (!token.empty()) {
        body += Profile(c, OnvifMediaService::ProfileIndex(c, token));
    } else {
        for (int i = 0; i < Profiles(c); ++i)
            body += Profile(c, i);
    }
    return body + "</tr2:GetProfilesResponse>";
}

std::string GetStreamUri(OnvifContext& c, const SoapRequest& r)
{
    const int index = OnvifMediaService::ProfileIndex(c, SoapRequest::Text(r.Body(), "ProfileToken"));
    const std::string protocol = SoapRequest::Text(r.Body(), "Protocol");
    // Only these two protocol names are accepted; any other value, including an absent one,
    // produces a fault.
    if (protocol != "RtspUnicast" && protocol != "RTSP")
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:InvalidStreamSetup", "only RTSP unicast is offered");
    // The URI is escaped because it is placed inside XML text.
    return "<tr2:GetStreamUriResponse><tr2:Uri>" + XmlEscape(OnvifMediaService::StreamUri(c, index)) +
           "</tr2:Uri></tr2:GetStreamUriResponse>";
}

std::string GetVideoEncoderConfigurations(OnvifContext& c, const SoapRequest& r)
{
    const std::string configuration = SoapRequest::Text(r.Body(), "ConfigurationToken");
    const std::string profile = SoapRequest::Text(r.Body(), "ProfileToken");
    std::string body = "<tr2:GetVideoEncoderConfigurationsResponse>";
    // A configuration token takes precedence over a profile token. A profile index can serve
    // directly as an encoder index because each profile has its own encoder.
    if (!configuration.empty()) {
        body += Encoder(c, OnvifMediaService::EncoderIndex(c, configuration), "tr2:Configurations");
    } else if (!profile.empty()) {
        body += Encoder(c, OnvifMediaService::ProfileIndex(c, profile), "tr2:Configurations");
    } else {
        for (int i = 0; i < Profiles(c); ++i)
            body += Encoder(c, i, "tr2:Configurations");
    }
    return body + "</tr2:GetVideoEncoderConfigurationsResponse>";
}

std::string SetVideoEncoderConfiguration(OnvifContext& c, const SoapRequest& r)
{
    const pugi::xml_node node = SoapRequest::Child(r.Body(), "Configuration");
    const int index = OnvifMediaService::EncoderIndex(c, node.attribute("token").value());
    // ReadEncoder starts from the current encoder, so fields the request leaves out keep their
    // values.
    OnvifEncoder next = OnvifMediaService::ReadEncoder(node, c.state.encoders[static_cast<std::size_t>(index)]);
    // GovLength is an attribute of the configuration element rather than a child, so it is read
    // separately here and only when present.
    if (node.attribute("GovLength"))
        next.gop = node.attribute("GovLength").as_int();
    OnvifMediaService::SetEncoder(c, index, next);
    return "<tr2:SetVideoEncoderConfigurationResponse/>";
}

std::string GetVideoSourceConfigurations(OnvifContext& c, const SoapRequest&)
{
    std::string body = "<tr2:GetVideoSourceConfigurationsResponse>";
    // One source configuration is returned for each imaging channel.
    for (int channel = 0; channel < static_cast<int>(c.state.imaging.size()); ++channel) {
        body += "<tr2:Configurations token=\"" + OnvifTokens::SourceConfig(channel) + "\">" +
                OnvifMediaService::VideoSourceConfiguration(channel, 2) + "</tr2:Configurations>";
    }
    return body + "</tr2:GetVideoSourceConfigurationsResponse>";
}

std::string GetOSDs(OnvifContext& c, const SoapRequest& r)
{
    std::string osds = OnvifMediaService::Osds(c, "tr2:OSDs", SoapRequest::Text(r.Body(), "ConfigurationToken"));
    const std::string token = SoapRequest::Text(r.Body(), "OSDToken");
    // An OSDToken replaces the list already built with just that one OSD, so the
    // ConfigurationToken filter has no effect when both are given.
    if (!token.empty()) {
        const auto it = std::find_if(c.state.osds.begin(), c.state.osds.end(),
                                     [&](const OnvifOsd& osd) { return osd.token == token; });
        if (it == c.state.osds.end())
            throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoConfig", "no such OSD");
        osds = "<tr2:OSDs token=\"" + it->token + "\">" + OnvifMediaService::Osd(*it) + "</tr2:OSDs>";
    }
    return "<tr2:GetOSDsResponse>" + osds + "</tr2:GetOSDsResponse>";
}

std::string SetOSD(OnvifContext& c, const SoapRequest& r)
{
    OnvifMediaService::SetOsd(c, SoapRequest::Child(r.Body(), "OSD"));
    return "<tr2:SetOSDResponse/>";
}

std::string GetServiceCapabilities(OnvifContext&, const SoapRequest&)
{
    return "<tr2:GetServiceCapabilitiesResponse><tr2:Capabilities SnapshotUri=\"false\" OSD=\"true\">"
           "<tr2:ProfileCapabilities MaximumNumberOfProfiles=\"32\"/><tr2:StreamingCapabilities RTSPStreaming=\"true\""
           " RTPMulticast=\"false\" RTP_RTSP_TCP=\"true\"/></tr2:Capabilities></tr2:GetServiceCapabilitiesResponse>";
}

const std::map<std::string, Handler>& Handlers()
{
    // The table is built once, on the first call; static local initialization makes that one-time
    // build thread-safe.
    static const std::map<std::string, Handler> handlers = {
        {"GetServiceCapabilities", GetServiceCapabilities},
        {"GetProfiles", GetProfiles},
        {"GetStreamUri", GetStreamUri},
        {"GetVideoEncoderConfigurations", GetVideoEncoderConfigurations},
        {"SetVideoEncoderConfiguration", SetVideoEncoderConfiguration},
        {"GetVideoSourceConfigurations", GetVideoSourceConfigurations},
        {"GetOSDs", GetOSDs},
        {"SetOSD", SetOSD},
    };
    return handlers;
}

} // namespace

std::optional<std::string> OnvifMedia2Service::Handle(OnvifContext& context, const SoapRequest& request)
{
    const auto it = Handlers().find(request.Operation());
    // An unknown name returns no reply instead of a fault.
    if (it == Handlers().end())
        return std::nullopt;
    return it->second(context, request);
}
