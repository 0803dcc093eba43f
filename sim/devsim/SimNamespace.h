#pragma once

#include "net/NetInterfaces.h"

#include <string>
#include <vector>

// Network namespaces of the lab, by name (/run/netns/<name>). The simulator
// holds sockets in many namespaces from one process: a socket stays in the
// namespace it was created in.
class SimNamespace {
public:
    // A socket created in the named namespace (the current one when the name
    // is empty); -1 on failure.
    static int CreateSocket(const std::string& netns, int domain, int type, int protocol);
    // The interfaces that are up in the namespace, one entry per IPv4
    // address.
    static std::vector<NetInterface> Interfaces(const std::string& netns);
    // A plain name: letters, digits, '-', '_' and '.', not starting with
    // '.', at most 64 bytes. Nothing else is ever looked up under /run/netns.
    static bool IsPlainName(const std::string& netns);
    // Whether a device may be placed in the namespace: a plain name that
    // exists under /run/netns and is neither this process's own namespace
    // nor the machine's (PID 1's). False with the reason in error.
    static bool CheckLabNamespace(const std::string& netns, std::string* error);
    // Runs a program (no shell) inside the named namespace and waits for it;
    // its exit status, or -1.
    static int Run(const std::string& netns, const char* const argv[]);
};
