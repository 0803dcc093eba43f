// The test command runs every test in a network namespace of its own with
// only loopback up (scripts/isolated.sh), so no test can reach a real
// network whatever its confinement setting. This proves it from inside the
// run: a datagram or a connection to an address beyond loopback finds no
// route. It sends only after it has seen that no interface but loopback is
// up or has an address here; elsewhere it skips, or fails when the run
// claims to be isolated (QM_ISOLATED=1), without sending anything.
#include "net/NetAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Why this namespace might reach beyond itself; empty when only loopback
// is up, addressed and routed.
std::string WayOut()
{
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return "the interfaces cannot be listed";
    std::string found;
    for (const ifaddrs* it = all; it && found.empty(); it = it->ifa_next) {
        const bool loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        const bool addressed =
            it->ifa_addr && (it->ifa_addr->sa_family == AF_INET || it->ifa_addr->sa_family == AF_INET6);
        if (!loopback && ((it->ifa_flags & IFF_UP) || addressed))
            found = std::string("interface ") + it->ifa_name + " is up or has an address";
    }
    freeifaddrs(all);
    if (!found.empty())
        return found;
    // Routes of IPv4 (first line: column names): each must leave by lo.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string device;
        fields >> device;
        if (device != "lo")
            return "a route leaves through " + device;
    }
    return {};
}

sockaddr_in Endpoint(const char* address)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // discard
    std::uint32_t host = 0;
    EXPECT_TRUE(NetAddress::Parse(address, &host)) << address;
    to.sin_addr.s_addr = htonl(host);
    return to;
}

// The errno of one datagram (SOCK_DGRAM) or connection (SOCK_STREAM) to the
// address, 0 when it went out.
int Attempt(int type, const char* address)
{
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errno;
    const sockaddr_in to = Endpoint(address);
    const auto* endpoint = reinterpret_cast<const sockaddr*>(&to);
    const long result =
        type == SOCK_DGRAM ? sendto(fd, "x", 1, 0, endpoint, sizeof to) : connect(fd, endpoint, sizeof to);
    const int error = result < 0 ? errno : 0;
    close(fd);
    return error;
}

// Addresses beyond loopback: documentation ranges and a lab segment.
constexpr const char* kBeyondLoopback[] = {"192.0.2.1", "198.51.100.1", "10.71.0.1"};

} // namespace

class Isolation : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string wayOut = WayOut();
        if (wayOut.empty())
            return;
        const char* claimed = std::getenv("QM_ISOLATED");
        if (claimed && std::string(claimed) == "1")
            FAIL() << "the run claims to be isolated, but " << wayOut << "; nothing was sent";
        GTEST_SKIP() << "not isolated (" << wayOut
                     << "): run tests through scripts/test.sh or scripts/isolated.sh; nothing was sent";
    }
};

TEST_F(Isolation, NothingBeyondLoopbackIsReachable)
{
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        for (const char* address : kBeyondLoopback) {
            const int error = Attempt(type, address);
            const char* kind = type == SOCK_DGRAM ? "datagram to " : "connection to ";
            EXPECT_EQ(error, ENETUNREACH) << kind << address << ": " << std::strerror(error);
            EXPECT_STREQ(std::strerror(error), "Network is unreachable") << kind << address;
        }
    }
}

TEST_F(Isolation, LoopbackStillWorks)
{
    EXPECT_EQ(Attempt(SOCK_DGRAM, "127.0.0.1"), 0);
}
