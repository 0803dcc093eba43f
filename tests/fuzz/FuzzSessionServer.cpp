// libFuzzer target: a simulated device's connection fed arbitrary bytes, at
// the login or already logged in (first input byte), against a real
// settings store.
#include "sim/session/SessionConnection.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Host : SessionConnection::Host {
    bool RefusingLogins(const SessionDevice&) override { return false; }
    bool ReserveSession(const SessionDevice&) override { return true; }
    void ReleaseSession(const SessionDevice&) override {}
    void Broadcast(const SessionDevice&, const ParamChangeEvent&) override {}
    void RequestReboot(const SessionDevice&) override {}
};

SessionDevice& Device()
{
    static SessionDevice device(SessionIdentity{"127.0.0.1"}, *SessionProfile::Find("NVR-378"), "Admin", "1234");
    return device;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Host host;
    const auto start = data[0] & 1 ? SessionConnection::State::Ready : SessionConnection::State::AwaitHello;
    SessionConnection connection(Device(), host, start);
    ++data, --size;
    while (size > 0) {
        const size_t chunk = std::min<size_t>(size, 1 + (size > 1 ? data[0] % 64 : 0));
        if (!connection.OnBytes(data, chunk))
            break;
        connection.Output().clear();
        data += chunk, size -= chunk;
    }
    return 0;
}
