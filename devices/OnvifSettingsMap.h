#pragma once

#include "devices/DeviceSettings.h"
#include "onvif/OnvifError.h"
#include "onvif/OnvifTypes.h"

class OnvifDevice;

// The shared setting keys (docs/device-settings.md) mapped onto one ONVIF
// device's calls. Reads give the device's values with its own ranges and
// choices (GetOptions, the encoder options); writes take changes that were
// checked against them and wait for the device's answer. Blocking: called
// on a worker thread by the one thread that holds the device.
class OnvifSettingsMap {
public:
    // profile: the channel's profile (imaging, encoder and OSD follow it);
    // nullptr where the section needs none (time, network).
    OnvifSettingsMap(OnvifDevice& device, const OnvifProfile* profile) : m_device(device), m_profile(profile) {}

    // The section's settings. For the encoder, the ranges are those of
    // `codec` (empty: the current one), so that a change of codec is
    // checked with the choices of the codec it asks for.
    OnvifStatus Read(SettingsSection section, Settings& out, const QString& codec = {});
    // Keys that are written but never read (time_from_pc).
    static Settings WriteOnly(SettingsSection section);
    // Text forms a range cannot express (addresses, times, resolutions):
    // BadValue naming the key, or Done.
    static DeviceResult CheckForms(const std::vector<SettingChange>& changes);
    // Writes checked changes.
    OnvifStatus Write(SettingsSection section, const std::vector<SettingChange>& changes);

private:
    OnvifStatus ReadImaging(Settings& out);
    OnvifStatus ReadEncoder(Settings& out, const QString& codec);
    OnvifStatus ReadOsd(Settings& out);
    OnvifStatus ReadTime(Settings& out);
    OnvifStatus ReadNetwork(Settings& out);
    OnvifStatus WriteImaging(const std::vector<SettingChange>& changes);
    OnvifStatus WriteEncoder(const std::vector<SettingChange>& changes);
    OnvifStatus WriteOsd(const std::vector<SettingChange>& changes);
    OnvifStatus WriteTime(const std::vector<SettingChange>& changes);
    OnvifStatus WriteNetwork(const std::vector<SettingChange>& changes);
    OnvifStatus CurrentEncoder(OnvifVideoEncoderConfiguration* out);
    OnvifStatus TextOsds(std::vector<OnvifOsdConfig>* text, std::vector<OnvifOsdConfig>* clock);

    OnvifDevice& m_device;
    const OnvifProfile* m_profile;
};
