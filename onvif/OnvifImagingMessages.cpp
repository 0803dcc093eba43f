/*
 * Builds the imaging service's requests for one video source and reads the GetImagingSettings and
 * GetOptions replies into plain structs. Each request carries VideoSourceToken in the service's
 * namespace. SetImagingSettings adds only the settings that are set and asks the device to persist
 * them. The readers check the reply's element name first, then fill a freshly reset struct,
 * leaving any absent value unset or empty.
 */
#include "onvif/OnvifImagingMessages.h"

#include "onvif/OnvifNamespaces.h"
#include "onvif/XmlReader.h"

#include <sstream>

namespace OnvifImagingMessages {
namespace {

using OnvifNs::kImaging;
using OnvifNs::kSchema;
using X = XmlReader;

Request Make(std::string_view operation, const std::string& videoSourceToken)
{
    auto request = std::make_unique<OnvifRequest>(OnvifService::Imaging, operation);
    request->AddOwn(request->Body(), "VideoSourceToken", videoSourceToken);
    return request;
}

// Uses the stream's default formatting of six significant digits, so 50.0 is written as "50" and
// 0.5 as "0.5".
std::string Number(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

void AddLevel(pugi::xml_node parent, const char* qname, const std::optional<double>& value)
{
    if (value)
        OnvifRequest::Add(parent, qname, Number(*value));
}

// BacklightCompensation and WideDynamicRange: a mode and an optional level.
void AddModeAndLevel(pugi::xml_node parent, const char* qname, const std::string& mode,
                     const std::optional<double>& level)
{
    // An empty mode leaves the whole element out, so a level without a mode is never sent.
    if (mode.empty())
        return;
    pugi::xml_node node = OnvifRequest::Add(parent, qname);
    OnvifRequest::Add(node, "tt:Mode", mode);
    AddLevel(node, "tt:Level", level);
}

// Keeps an absent level distinct from a level of 0: the result is nullopt whenever ChildDouble
// reports failure.
std::optional<double> ReadLevel(pugi::xml_node parent, std::string_view local)
{
    double value = 0;
    if (X::ChildDouble(parent, kSchema, local, &value))
        return value;
    return std::nullopt;
}

std::optional<OnvifRange> ReadRange(pugi::xml_node parent, std::string_view local)
{
    const pugi::xml_node node = X::Child(parent, kSchema, local);
    OnvifRange range;
    // A range needs both Min and Max. A node with only one of them counts as absent rather than
    // half-filled.
    if (!node || !X::ChildDouble(node, kSchema, "Min", &range.min) || !X::ChildDouble(node, kSchema, "Max", &range.max))
        return std::nullopt;
    return range;
}

// Collects the text of every matching child in document order, so each repeated element, such as
// several Mode entries, becomes one string.
std::vector<std::string> Texts(pugi::xml_node parent, std::string_view local)
{
    std::vector<std::string> texts;
    for (pugi::xml_node node : X::Children(parent, kSchema, local))
        texts.push_back(X::Text(node));
    return texts;
}

} // namespace

Request GetImagingSettings(const std::string& videoSourceToken)
{
    return Make("GetImagingSettings", videoSourceToken);
}

Request GetOptions(const std::string& videoSourceToken)
{
    return Make("GetOptions", videoSourceToken);
}

Request SetImagingSettings(const std::string& videoSourceToken, const OnvifImagingSettings& value)
{
    Request request = Make("SetImagingSettings", videoSourceToken);
    // The schema's order: backlight, brightness, saturation, contrast, ...
    pugi::xml_node settings = request->AddOwn(request->Body(), "ImagingSettings");
    AddModeAndLevel(settings, "tt:BacklightCompensation", value.backlightMode, value.backlightLevel);
    AddLevel(settings, "tt:Brightness", value.brightness);
    AddLevel(settings, "tt:ColorSaturation", value.saturation);
    AddLevel(settings, "tt:Contrast", value.contrast);
    if (!value.irCutFilter.empty())
        OnvifRequest::Add(settings, "tt:IrCutFilter", value.irCutFilter);
    AddLevel(settings, "tt:Sharpness", value.sharpness);
    AddModeAndLevel(settings, "tt:WideDynamicRange", value.wdrMode, value.wdrLevel);
    // ForcePersistence is always sent as true, after ImagingSettings, so the device keeps the
    // change rather than applying it only for now.
    request->AddOwn(request->Body(), "ForcePersistence", "true");
    return request;
}

bool ReadImagingSettings(pugi::xml_node response, OnvifImagingSettings* out)
{
    const pugi::xml_node settings = X::Child(response, kImaging, "ImagingSettings");
    // Both the response name and the ImagingSettings child must be present. The output is reset
    // only after these checks pass, so a rejected reply leaves the caller's struct untouched.
    if (!X::Is(response, kImaging, "GetImagingSettingsResponse") || !settings)
        return false;
    *out = {};
    out->brightness = ReadLevel(settings, "Brightness");
    out->contrast = ReadLevel(settings, "Contrast");
    out->saturation = ReadLevel(settings, "ColorSaturation");
    out->sharpness = ReadLevel(settings, "Sharpness");
    out->irCutFilter = X::ChildText(settings, kSchema, "IrCutFilter");
    const pugi::xml_node backlight = X::Child(settings, kSchema, "BacklightCompensation");
    out->backlightMode = X::ChildText(backlight, kSchema, "Mode");
    out->backlightLevel = ReadLevel(backlight, "Level");
    const pugi::xml_node wdr = X::Child(settings, kSchema, "WideDynamicRange");
    out->wdrMode = X::ChildText(wdr, kSchema, "Mode");
    out->wdrLevel = ReadLevel(wdr, "Level");
    return true;
}

bool ReadOptions(pugi::xml_node response, OnvifImagingOptions* out)
{
    const pugi::xml_node options = X::Child(response, kImaging, "ImagingOptions");
    if (!X::Is(response, kImaging, "GetOptionsResponse") || !options)
        return false;
    *out = {};
    out->brightness = ReadRange(options, "Brightness");
    out->contrast = ReadRange(options, "Contrast");
    out->saturation = ReadRange(options, "ColorSaturation");
    out->sharpness = ReadRange(options, "Sharpness");
    // IrCutFilterModes repeats once per allowed mode, and each occurrence adds one entry.
    out->irCutFilterModes = Texts(options, "IrCutFilterModes");
    const pugi::xml_node backlight = X::Child(options, kSchema, "BacklightCompensation");
    out->backlightModes = Texts(backlight, "Mode");
    out->backlightLevel = ReadRange(backlight, "Level");
    const pugi::xml_node wdr = X::Child(options, kSchema, "WideDynamicRange");
    out->wdrModes = Texts(wdr, "Mode");
    out->wdrLevel = ReadRange(wdr, "Level");
    return true;
}

} // namespace OnvifImagingMessages
