// Starts and stops GStreamer's RTSP server (tests/onvif/rtsp_server.py) for
// a test or benchmark, on loopback, with a digest login.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// The server script, its password on stdin, its port from "ready PORT".
class RtspServerRunner {
public:
    // Spawns python3 with the script, the loopback address and the user, sends the password and a
    // newline on stdin, and closes stdin. It then waits up to 20 seconds for a line starting with
    // "ready ", whose number becomes the port. Returns false if the spawn, the write or the wait
    // fails.
    bool Start(const char* user, const char* password)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string script = QM_SOURCE_DIR "/tests/onvif/rtsp_server.py";
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                                   const_cast<char*>("127.0.0.1"), const_cast<char*>(user), nullptr};
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes the child's pipe ends, so a read on out[0] sees end of stream once the
        // server closes its stdout.
        close(in[0]);
        close(out[1]);
        const std::string secret = std::string(password) + "\n";
        // If the spawn failed, no write is made, so written is false too.
        const bool written = rc == 0 && write(in[1], secret.data(), secret.size()) == ssize_t(secret.size());
        close(in[1]);
        if (!written) {
            close(out[0]);
            return false;
        }
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd fd{out[0], POLLIN, 0};
            char c = 0;
            if (poll(&fd, 1, 100) <= 0)
                continue;
            // A newline or end of stream ends the line; a poll that times out just retries until
            // the deadline.
            if (read(out[0], &c, 1) != 1 || c == '\n')
                break;
            line += c;
        }
        close(out[0]);
        if (line.rfind("ready ", 0) != 0)
            return false;
        // atoi reads the digits after "ready "; text that is not a number gives 0, which fails the
        // check below.
        m_port = std::atoi(line.c_str() + 6);
        return m_port > 0;
    }
    // Blocks until the server has exited after SIGTERM.
    ~RtspServerRunner()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Freezes and thaws the server: its streams stall meanwhile.
    void Pause() const { kill(m_pid, SIGSTOP); }
    void Resume() const { kill(m_pid, SIGCONT); }
    // The path is appended directly after the port.
    std::string Uri(const char* path) const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    // Stays -1 until Start is called, so a runner that was never started sends no signal from its
    // destructor.
    pid_t m_pid = -1;
    int m_port = 0;
};
