// A tcpdump capture for lab tests: started in the calling thread's network
// namespace (a lab namespace the test entered), written to a pcap file, and
// read back as the bytes of the captured packets.
#pragma once

#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// What a pcap file holds: the packets (link-layer frames) one after another.
struct CapturedPackets {
    size_t packets = 0;
    std::string bytes;

    bool Contains(const std::string& needle) const { return bytes.find(needle) != std::string::npos; }
};

class PacketCapture {
public:
    PacketCapture() = default;
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;
    ~PacketCapture() { Stop(); }

    static bool Available() { return ProcessRunner::Run({"tcpdump", "--version"}) == 0; }

    // Captures on the interface (filter in tcpdump's syntax) into path and
    // returns once tcpdump listens; false with the reason in Error().
    // timeout(1) bounds the capture even if this process never stops it;
    // it leads a process group of its own, so Stop can end both by its ID.
    bool Start(const std::string& interface, const std::string& filter, const std::string& path)
    {
        Stop();
        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0)
            return Fail("pipe");
        const std::vector<std::string> args = {"timeout", "-s",
                                               "INT",     "-k",
                                               "5",       std::to_string(kLimitSeconds),
                                               "tcpdump", "-i",
                                               interface, "-n",
                                               "-U",      "-s",
                                               "0",       "--immediate-mode",
                                               "-Z",      "root",
                                               "-w",      path,
                                               filter};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        m_err = err[0];
        if (rc != 0) {
            m_pid = -1;
            return Fail("cannot start tcpdump");
        }
        if (!ReadUntil("listening on", 5000))
            return Fail("tcpdump did not start listening: " + m_log);
        return true;
    }

    // Ends the capture (SIGINT: tcpdump writes out what it has and exits),
    // reaps it; the process group is killed if it does not end in time.
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGINT);
            int status = 0;
            for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                usleep(10000);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(-m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
            ReadUntil("", 200); // tcpdump's closing counts, for Log()
        }
        m_pid = -1;
        if (m_err >= 0)
            close(m_err);
        m_err = -1;
    }

    // Reads a pcap file (either byte order, micro- or nanosecond stamps).
    static bool Read(const std::string& path, CapturedPackets* out)
    {
        std::ifstream file(path, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (data.size() < kFileHeader)
            return false;
        const uint32_t magic = Word(data, 0, false);
        const bool swapped = magic == 0xd4c3b2a1 || magic == 0x4d3cb2a1;
        if (!swapped && magic != 0xa1b2c3d4 && magic != 0xa1b23c4d)
            return false;
        *out = {};
        size_t at = kFileHeader;
        while (at + kRecordHeader <= data.size()) {
            const uint32_t length = Word(data, at + 8, swapped);
            at += kRecordHeader;
            if (length > data.size() - at)
                return false;
            out->bytes.append(data, at, length);
            ++out->packets;
            at += length;
        }
        return at == data.size();
    }

    const std::string& Error() const { return m_error; }
    const std::string& Log() const { return m_log; }

private:
    static constexpr int kLimitSeconds = 60;
    static constexpr size_t kFileHeader = 24;
    static constexpr size_t kRecordHeader = 16;

    static uint32_t Word(const std::string& data, size_t at, bool swapped)
    {
        uint32_t value = 0;
        std::memcpy(&value, data.data() + at, sizeof value);
        return swapped ? __builtin_bswap32(value) : value;
    }

    bool Fail(const std::string& why)
    {
        m_error = why;
        Stop();
        return false;
    }

    // Collects tcpdump's messages until one holds text (empty: until the
    // pipe closes) or the time is up.
    bool ReadUntil(const std::string& text, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!text.empty() && m_log.find(text) != std::string::npos)
                return true;
            pollfd fd{m_err, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(m_err, buffer, sizeof buffer);
            if (n <= 0)
                break;
            m_log.append(buffer, static_cast<size_t>(n));
        }
        return !text.empty() && m_log.find(text) != std::string::npos;
    }

    pid_t m_pid = -1;
    int m_err = -1;
    std::string m_error;
    std::string m_log;
};
