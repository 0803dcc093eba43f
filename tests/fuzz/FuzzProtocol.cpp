// libFuzzer target: every parser of received datagrams of our protocol (the
// library's answers, the simulator's requests, the ARP probe's IsAt).
#include "lanprobe/wire/WireCommand.h"
#include "lanprobe/wire/WireDeviceInfo.h"
#include "lanprobe/wire/WireMessage.h"
#include "lanprobe/wire/WireReply.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WireMessage message;
    if (!WireMessage::Decode(data, size, &message))
        return 0;
    // What decodes must encode to the same bytes (fields keep their order).
    const std::vector<std::uint8_t> again = message.Encode();
    if (again.size() != size || !std::equal(again.begin(), again.end(), data))
        std::abort();
    DeviceSearchInfo info{};
    WireDeviceInfo::FromReply(message, &info);
    WireCommand command;
    if (WireCommand::Decode(message, &command))
        WireCommand::Verify(message, "secret");
    WireReply reply;
    WireReply::Result(message, &reply);
    WireReply::Nonce(message, &reply);
    WireReply::IsAt(message, &reply);
    return 0;
}
