#pragma once

#include <map>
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
    // The IPv4 addresses of every interface in the namespace.
    static std::map<std::string, std::vector<std::string>> Addresses(const std::string& netns);
    // Runs a program (no shell) inside the named namespace and waits for it;
    // its exit status, or -1.
    static int Run(const std::string& netns, const char* const argv[]);
};
