/*
 * Implements the imaging operations against the per-channel imaging state in the context. The
 * video source token in the request picks the channel, and an unknown token becomes a SOAP fault.
 * Every setting is parsed and range-checked before any is stored, so a bad request leaves the
 * state as it was. A successful set also marks the context as changed.
 */
#include "sim/onvif/OnvifImagingService.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string Number(double value)
{
    char text[32];
    // %g prints at most six significant digits, which is enough for 0 to 100: 50 prints as "50"
    // and 12.5 as "12.5".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

OnvifImaging& Source(OnvifContext& c, const SoapRequest& r)
{
    const int channel = OnvifTokens::IndexOf(SoapRequest::Text(r.Body(), "VideoSourceToken"), "vs",
                                             static_cast<int>(c.state.imaging.size()));
    // Any negative index from IndexOf counts as an unknown source.
    if (channel < 0)
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:NoSource", "no such video source");
    return c.state.imaging[static_cast<std::size_t>(channel)];
}

// A value of the request when it is there, held to 0 to 100.
double Percent(pugi::xml_node settings, const char* name, double current)
{
    const pugi::xml_node node = SoapRequest::Child(settings, name);
    if (!node)
        return current;
    char* end = nullptr;
    const std::string text = node.text().as_string();
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must parse: "50%", an empty element and "101" are all refused. NaN fails the
    // range test because every comparison with it is false.
    if (text.empty() || *end != '\0' || !(value >= 0 && value <= 100))
        throw OnvifFault(true, "ter:InvalidArgVal", "ter:SettingsInvalid", std::string(name) + " must be 0 to 100");
    return value;
}

} // namespace

std::optional<std::string> OnvifImagingService::Handle(OnvifContext& c, const SoapRequest& r)
{
    const std::string& op = r.Operation();
    if (op == "GetServiceCapabilities") {
        return "<timg:GetServiceCapabilitiesResponse><timg:Capabilities ImageStabilization=\"false\" "
               "Presets=\"false\"/>"
               "</timg:GetServiceCapabilitiesResponse>";
    }
    if (op == "GetImagingSettings") {
        const OnvifImaging& i = Source(c, r);
        return "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:Brightness>" + Number(i.brightness) +
               "</tt:Brightness><tt:ColorSaturation>" + Number(i.saturation) + "</tt:ColorSaturation><tt:Contrast>" +
               Number(i.contrast) + "</tt:Contrast><tt:Sharpness>" + Number(i.sharpness) +
               "</tt:Sharpness></timg:ImagingSettings></timg:GetImagingSettingsResponse>";
    }
    if (op == "SetImagingSettings") {
        OnvifImaging& i = Source(c, r);
        const pugi::xml_node settings = SoapRequest::Child(r.Body(), "ImagingSettings");
        // All values are checked before any is taken.
        const OnvifImaging next{
            Percent(settings, "Brightness", i.brightness), Percent(settings, "Contrast", i.contrast),
            Percent(settings, "ColorSaturation", i.saturation), Percent(settings, "Sharpness", i.sharpness)};
        i = next;
        c.stateChanged = true;
        return "<timg:SetImagingSettingsResponse/>";
    }
    if (op == "GetOptions") {
        // Called only for its fault on an unknown source, since every source offers the same 0 to
        // 100 range that Percent enforces.
        Source(c, r);
        const std::string range = "<tt:Min>0</tt:Min><tt:Max>100</tt:Max>";
        return "<timg:GetOptionsResponse><timg:ImagingOptions><tt:Brightness>" + range +
               "</tt:Brightness><tt:ColorSaturation>" + range + "</tt:ColorSaturation><tt:Contrast>" + range +
               "</tt:Contrast><tt:Sharpness>" + range +
               "</tt:Sharpness></timg:ImagingOptions></timg:GetOptionsResponse>";
    }
    return std::nullopt;
}
