// libFuzzer target: the simulator's own files. The input as a fleet file:
// every device it accepts is set up as devsim sets it up (the model its
// product code names, with the fleet's channel count, and its "media"
// object). The same input as a device's state file: whatever it holds, the
// state the device saves from it reads back to the same file.
#include "sim/devsim/SimDevice.h"
#include "sim/devsim/SimFleetFile.h"
#include "sim/media/MediaConfig.h"
#include "sim/session/SessionProfile.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

void SetUpDevices(const std::string& text)
{
    SimFleetFile file;
    std::string error;
    if (!file.LoadText(text, &error))
        return;
    bool loopback = false;
    (void)file.CheckPlacement(&loopback, &error);
    for (const SimDeviceSpec& spec : file.Devices()) {
        SessionProfile profile = SessionProfile::ForTypeCode(static_cast<uint16_t>(spec.identity.productCode & 0xFFFF));
        if (spec.identity.channels > 0)
            profile.channels = spec.identity.channels;
        MediaConfig config;
        (void)MediaConfig::Parse(spec.identity.media, profile.typeCode, profile.channels,
                                 profile.functionList & SessionProfile::kFunctionDisks, config, &error);
    }
}

std::string Contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string SavedFrom(const std::filesystem::path& stateFile)
{
    SimIdentity identity;
    identity.mac = "02:00:00:00:00:01";
    SimNetConfig net;
    net.ip = "127.0.0.5";
    net.mask = "255.0.0.0";
    SimDevice device(identity, net, SimSecrets{"1234", "RC"}, {}, {}, stateFile);
    device.LoadState();
    if (!device.SaveState())
        std::abort();
    return Contents(stateFile);
}

void RoundTripState(const uint8_t* data, size_t size)
{
    // One file a process, gone after each input (libFuzzer may end the
    // process without running exit handlers).
    static const std::filesystem::path stateFile =
        std::filesystem::temp_directory_path() / ("fuzz_sim_fleet_file." + std::to_string(getpid()) + ".json");
    std::ofstream(stateFile, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    const std::string first = SavedFrom(stateFile);
    const bool same = SavedFrom(stateFile) == first;
    std::filesystem::remove(stateFile);
    if (!same)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetUpDevices(std::string(reinterpret_cast<const char*>(data), size));
    RoundTripState(data, size);
    return 0;
}
