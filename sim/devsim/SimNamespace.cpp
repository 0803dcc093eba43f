/*
 * Runs socket creation, interface listing and child processes inside a named network namespace by
 * switching the calling thread into it and back. NamespaceSwitch does the switch for one scope.
 * Each public operation holds g_switchMutex around it, so two threads never interleave their
 * switches. An empty name means the current namespace and needs no switch. CheckLabNamespace
 * decides which names the lab may use by comparing namespace inodes.
 */
#include "sim/devsim/SimNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>

extern char** environ;

namespace {

// setns changes the calling thread only; one lock keeps two threads from
// interleaving their switches.
std::mutex g_switchMutex;

// Enters /run/netns/<name> on construction and returns to the saved namespace on destruction. Ok
// is false for a name that is not plain, or when any open or setns fails.
class NamespaceSwitch {
public:
    explicit NamespaceSwitch(const std::string& netns)
    {
        if (netns.empty()) {
            m_ok = true;
            return;
        }
        if (!SimNamespace::IsPlainName(netns))
            return;
        // The thread's own namespace is saved, not the process's, because setns moves only this
        // thread.
        m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + netns).c_str(), O_RDONLY | O_CLOEXEC);
        // m_home is kept even when the switch fails, so the destructor may setns back into the
        // namespace the thread is already in.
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

// Whether two paths name the same namespace (the same nsfs inode).
bool SameNamespace(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

} // namespace

int SimNamespace::CreateSocket(const std::string& netns, int domain, int type, int protocol)
{
    std::lock_guard lock(g_switchMutex);
    NamespaceSwitch inside(netns);
    // The socket keeps the namespace it was created in after the switch reverts, which is how a
    // device's sockets stay in the lab.
    return inside.Ok() ? socket(domain, type, protocol) : -1;
}

std::vector<NetInterface> SimNamespace::Interfaces(const std::string& netns)
{
    std::lock_guard lock(g_switchMutex);
    NamespaceSwitch inside(netns);
    return inside.Ok() ? NetInterfaces::List() : std::vector<NetInterface>();
}

bool SimNamespace::IsPlainName(const std::string& netns)
{
    // Plain means 1 to 64 letters, digits, '-', '_' or '.', not starting with '.'. This keeps '/',
    // "." and ".." out of the /run/netns path.
    return !netns.empty() && netns.size() <= 64 && netns.front() != '.' &&
           std::all_of(netns.begin(), netns.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
           });
}

bool SimNamespace::CheckLabNamespace(const std::string& netns, std::string* error)
{
    // Checks run in order and only the first failure is reported: plain name, existence under
    // /run/netns, then neither this process's namespace nor PID 1's.
    const std::string path = "/run/netns/" + netns;
    struct stat entry {};
    if (!IsPlainName(netns))
        *error = "namespace \"" + netns + "\" is not a plain name";
    else if (stat(path.c_str(), &entry) != 0)
        *error = "namespace \"" + netns + "\" does not exist under /run/netns";
    else if (SameNamespace(path, "/proc/self/ns/net"))
        *error = "namespace \"" + netns + "\" is the simulator's own";
    else if (SameNamespace(path, "/proc/1/ns/net"))
        *error = "namespace \"" + netns + "\" is the machine's own";
    else
        return true;
    return false;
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
        // The child's stderr goes to /dev/null, while its stdout is inherited.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            return -1;
    }
    // The wait runs after the lock is released, so other threads may switch while the child runs;
    // the child's namespace was fixed when it was spawned.
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    // The child's exit code, or -1 when it did not exit normally, for example when killed by a
    // signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
