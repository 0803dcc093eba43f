#pragma once

#include "onvif/OnvifTypes.h"
#include "onvif/OnvifRequest.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

// The device service's requests (Build*) and the reading of their replies
// (Read*). Readers take the Body's first element and return false when it
// is not the expected response or lacks the values that make it one;
// missing optional values keep their defaults.
namespace OnvifDeviceMessages {

using Request = std::unique_ptr<OnvifRequest>;

Request GetSystemDateAndTime();
Request SetSystemDateAndTime(const OnvifSystemDateTime& value);
Request GetServices();
Request GetCapabilities();
Request GetDeviceInformation();
Request GetScopes();
Request GetHostname();
Request GetNtp();
Request SetNtp(const OnvifNtp& value);
Request GetNetworkInterfaces();
Request SetNetworkInterfaces(const OnvifNetworkInterface& value);
Request GetDns();
Request SetDns(const OnvifDns& value);
Request GetNetworkDefaultGateway();
Request SetNetworkDefaultGateway(const std::vector<std::string>& gateways);
Request GetNetworkProtocols();
Request SetNetworkProtocols(const std::vector<OnvifNetworkProtocol>& protocols);
Request GetUsers();
Request SetUser(const std::string& username, const std::string& password, const std::string& level);
Request SystemReboot();
Request StartFirmwareUpgrade();
// The image travels as an MTOM attachment that `href` ("cid:...") names.
Request UpgradeSystemFirmware(const std::string& href);

bool ReadSystemDateAndTime(pugi::xml_node response, OnvifSystemDateTime* out);
// GetServices or GetCapabilities: the services' addresses as the device tells them.
bool ReadServices(pugi::xml_node response, std::vector<OnvifServiceAddress>* out);
bool ReadCapabilities(pugi::xml_node response, std::vector<OnvifServiceAddress>* out);
bool ReadDeviceInformation(pugi::xml_node response, OnvifDeviceInformation* out);
bool ReadScopes(pugi::xml_node response, std::vector<std::string>* out);
bool ReadHostname(pugi::xml_node response, std::string* out);
bool ReadNtp(pugi::xml_node response, OnvifNtp* out);
bool ReadNetworkInterfaces(pugi::xml_node response, std::vector<OnvifNetworkInterface>* out);
// SetNetworkInterfaces: whether the device must reboot for the change.
bool ReadRebootNeeded(pugi::xml_node response, bool* out);
bool ReadDns(pugi::xml_node response, OnvifDns* out);
bool ReadNetworkDefaultGateway(pugi::xml_node response, std::vector<std::string>* out);
bool ReadNetworkProtocols(pugi::xml_node response, std::vector<OnvifNetworkProtocol>* out);
bool ReadUsers(pugi::xml_node response, std::vector<OnvifUserAccount>* out);
bool ReadStartFirmwareUpgrade(pugi::xml_node response, OnvifFirmwareUpgrade* out);

// xs:duration ("PT1M30S", "P1DT2H") in seconds; -1 when it does not parse.
int DurationSeconds(const std::string& text);

} // namespace OnvifDeviceMessages
