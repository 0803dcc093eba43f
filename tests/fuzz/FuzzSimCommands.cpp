// libFuzzer target: a simulated device receiving our protocol's requests
// (nonce requests and commands, with their effects carried out).
#include "lanprobe/wire/WireProtocol.h"
#include "sim/devsim/SimCommandHandler.h"
#include "sim/devsim/SimFleet.h"

namespace {

// Built once per process, because the target holds it in a static. The fleet, its one device and
// the handler therefore persist across inputs, and commands from earlier inputs leave their mark
// on later ones.
struct Device {
    Device() : fleet(loop, SimFleetOptions{}, {})
    {
        SimFleetFile file;
        std::string error;
        file.LoadText(R"({"devices":[{"mac":"02:00:00:00:00:01","ip":"127.0.0.5","password":"pw"}]})", &error);
        fleet.AddDevices(file.Devices());
        // The handler serves the only device that the JSON text above loads.
        handler = std::make_unique<SimCommandHandler>(fleet, *fleet.Devices().front(), true);
    }
    SimEventLoop loop;
    SimFleet fleet;
    std::unique_ptr<SimCommandHandler> handler;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Device device;
    WireMessage message;
    if (!WireMessage::Decode(data, size, &message))
        return 0;
    SimCommandHandler::Effect effect;
    device.handler->Handle(message, WireProtocol::kCommandTtl, &effect);
    // The handler only sometimes sets an Effect. Running it here exercises what a command does,
    // not just how it is parsed.
    if (effect)
        effect();
    return 0;
}
