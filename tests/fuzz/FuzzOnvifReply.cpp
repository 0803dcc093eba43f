// libFuzzer target: an ONVIF device's SOAP reply, read by the client's XML
// reader with its limits and by every typed reader of the library.
#include "onvif/OnvifDeviceMessages.h"
#include "onvif/OnvifImagingMessages.h"
#include "onvif/OnvifMediaMessages.h"
#include "onvif/OnvifReply.h"

#include <cstdint>
#include <string_view>

namespace {

template <typename T, typename Reader> void Read(pugi::xml_node content, Reader read)
{
    // Each reader gets a fresh value-initialized T. The result is discarded, because only the
    // parse itself is being exercised.
    T value{};
    read(content, &value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const OnvifReply reply(std::string_view(reinterpret_cast<const char*>(data), size));
    // Status is called to exercise its parsing, and its result is ignored.
    reply.Status();
    const pugi::xml_node content = reply.Content();
    // Without a content node the typed readers have nothing to read. The input has still gone
    // through the XML reader and Status.
    if (!content)
        return 0;
    namespace D = OnvifDeviceMessages;
    namespace M = OnvifMediaMessages;
    namespace I = OnvifImagingMessages;
    // Every reader sees the same content whatever reply it came from, so each reader is also fed
    // replies meant for the others.
    Read<OnvifSystemDateTime>(content, D::ReadSystemDateAndTime);
    Read<std::vector<OnvifServiceAddress>>(content, D::ReadServices);
    Read<std::vector<OnvifServiceAddress>>(content, D::ReadCapabilities);
    Read<OnvifDeviceInformation>(content, D::ReadDeviceInformation);
    Read<std::vector<std::string>>(content, D::ReadScopes);
    Read<std::string>(content, D::ReadHostname);
    Read<OnvifNtp>(content, D::ReadNtp);
    Read<std::vector<OnvifNetworkInterface>>(content, D::ReadNetworkInterfaces);
    Read<bool>(content, D::ReadRebootNeeded);
    Read<OnvifDns>(content, D::ReadDns);
    Read<std::vector<std::string>>(content, D::ReadNetworkDefaultGateway);
    Read<std::vector<OnvifNetworkProtocol>>(content, D::ReadNetworkProtocols);
    Read<std::vector<OnvifUserAccount>>(content, D::ReadUsers);
    Read<OnvifFirmwareUpgrade>(content, D::ReadStartFirmwareUpgrade);
    Read<std::vector<OnvifProfile>>(content, M::ReadProfiles);
    Read<std::vector<OnvifVideoSource>>(content, M::ReadVideoSources);
    Read<std::vector<OnvifVideoEncoderConfiguration>>(content, M::ReadVideoEncoderConfigurations);
    Read<std::vector<OnvifEncoderOptions>>(content, M::ReadVideoEncoderConfigurationOptions);
    Read<std::string>(content, M::ReadUri);
    Read<std::vector<OnvifOsdConfig>>(content, M::ReadOsds);
    Read<OnvifOsdOptions>(content, M::ReadOsdOptions);
    Read<std::string>(content, M::ReadCreatedOsd);
    Read<OnvifImagingSettings>(content, I::ReadImagingSettings);
    Read<OnvifImagingOptions>(content, I::ReadOptions);
    return 0;
}
