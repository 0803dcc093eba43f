// Starts and stops a devsim process for a test or benchmark. The fleet is
// written to a temporary folder; the simulator picks free ports and prints
// them, and the runner points the discovery library at them through the
// environment (read by LanProbe_Startup).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

class DevsimRunner {
public:
    DevsimRunner() = default;
    DevsimRunner(const DevsimRunner&) = delete;
    DevsimRunner& operator=(const DevsimRunner&) = delete;
    ~DevsimRunner() { Stop(); }

    // Writes the fleet, starts devsim, waits for its ready line; false on
    // failure (the reason in Error()). extraArgs go to devsim as they are.
    bool Start(const std::string& folder, const std::string& fleetJson, std::vector<std::string> extraArgs = {},
               const std::string& program = QM_BIN_DIR "/devsim")
    {
        Stop();
        const std::string fleetPath = folder + "/fleet.json";
        std::ofstream(fleetPath) << fleetJson;
        std::vector<std::string> args = {program,   "--fleet",         fleetPath,
                                         "--state", folder + "/state", "--die-with-parent"};
        const bool lab = std::find(extraArgs.begin(), extraArgs.end(), "--lab") != extraArgs.end();
        if (!lab)
            args.insert(args.end(), {"--port", "0", "--wsd-port", "0"});
        std::erase(extraArgs, std::string("--lab"));
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return Spawn(args);
    }

    // Starts the simulator under a wrapper (e.g. "ip netns exec NS").
    bool Spawn(const std::vector<std::string>& args)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return Fail("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            m_pid = -1;
            return Fail("cannot start " + args[0]);
        }
        m_out = out[0];
        const std::string line = ReadLine(90000);
        if (line.rfind("devsim ready", 0) != 0)
            return Fail("devsim did not get ready: " + line);
        m_port = Field(line, "port=");
        m_wsdPort = Field(line, "wsd_port=");
        if (m_port > 0) {
            setenv("QUELLMARK_LANPROBE_PORT", std::to_string(m_port).c_str(), 1);
            setenv("QUELLMARK_WSD_PORT", std::to_string(m_wsdPort).c_str(), 1);
        }
        return true;
    }

    // Ends the simulator (SIGTERM, then SIGKILL after 5 s) and reaps it.
    void Stop()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 500 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
                usleep(10000);
            if (waitpid(m_pid, &status, WNOHANG) == 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
            }
        }
        m_pid = -1;
        if (m_out >= 0)
            close(m_out);
        m_out = -1;
    }

    int Port() const { return m_port; }
    int WsdPort() const { return m_wsdPort; }
    pid_t Pid() const { return m_pid; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& why)
    {
        m_error = why;
        Stop();
        return false;
    }

    std::string ReadLine(int timeoutMs)
    {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{m_out, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char c = 0;
            if (read(m_out, &c, 1) != 1)
                break;
            if (c == '\n')
                return line;
            line += c;
        }
        return line;
    }

    static int Field(const std::string& line, const std::string& key)
    {
        const size_t at = line.find(" " + key);
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 1 + key.size());
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_port = 0;
    int m_wsdPort = 0;
    std::string m_error;
};
