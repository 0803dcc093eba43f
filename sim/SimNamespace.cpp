/*
 * Does work inside a named network namespace by switching the calling thread into it with setns
 * and back, one switch at a time under a global mutex. Sockets, address lists and child processes
 * obtained while switched keep that namespace.
 */
#include "sim/SimNamespace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>

extern char** environ;

namespace {

// setns changes the calling thread only; one lock keeps two threads from
// interleaving their switches.
std::mutex g_switchMutex;

// Switches the thread into /run/netns/<name> for its lifetime and restores the thread's own
// namespace on destruction; an empty name stays put and counts as success.
class NamespaceSwitch {
public:
    explicit NamespaceSwitch(const std::string& netns)
    {
        if (netns.empty()) {
            m_ok = true;
            return;
        }
        m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        // Ok is false if either namespace file fails to open or setns fails; the thread then stays
        // in its own namespace.
        m_ok = m_home >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0)
            close(target);
    }
    ~NamespaceSwitch()
    {
        if (m_home >= 0) {
            setns(m_home, CLONE_NEWNET);
            close(m_home);
        }
    }
    bool Ok() const { return m_ok; }

private:
    int m_home = -1;
    bool m_ok = false;
};

} // namespace

int SimNamespace::CreateSocket(const std::string& netns, int domain, int type, int protocol)
{
    std::lock_guard lock(g_switchMutex);
    NamespaceSwitch inside(netns);
    return inside.Ok() ? socket(domain, type, protocol) : -1;
}

std::map<std::string, std::vector<std::string>> SimNamespace::Addresses(const std::string& netns)
{
    std::map<std::string, std::vector<std::string>> addresses;
    ifaddrs* all = nullptr;
    {
        std::lock_guard lock(g_switchMutex);
        NamespaceSwitch inside(netns);
        // Only the getifaddrs call needs the namespace; the list is read after the lock is
        // released, and any failure gives an empty map.
        if (!inside.Ok() || getifaddrs(&all) != 0)
            return addresses;
    }
    for (const ifaddrs* it = all; it; it = it->ifa_next) {
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr, text, sizeof text);
        addresses[it->ifa_name].push_back(text);
    }
    freeifaddrs(all);
    return addresses;
}

int SimNamespace::Run(const std::string& netns, const char* const argv[])
{
    pid_t pid = -1;
    {
        std::lock_guard lock(g_switchMutex);
        NamespaceSwitch inside(netns);
        if (!inside.Ok())
            return -1;
        // The child inherits the thread's namespace at spawn time; its
        // complaints (an address that is already there) are not ours.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawnp looks up argv[0] on PATH.
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return -1;
    }
    int status = 0;
    // The wait happens after the lock is released, so other threads can switch while the child
    // runs; a child killed by a signal gives -1.
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
