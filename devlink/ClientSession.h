// One login to one device: its own thread connects, logs in by challenge and
// response, then reads the connection, answers calls waiting for responses,
// keeps the connection alive and reports parameter changes and loss.
// Calls are synchronous, bounded by a timeout, and may come from any thread.
#pragma once

#include "FrameParser.h"
#include "SessionMessages.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ClientSession {
public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        std::chrono::milliseconds login{3000};     // connect and login, else state 5
        std::chrono::milliseconds call{3000};      // one call's answer
        std::chrono::milliseconds keepAlive{1000}; // ping after this much silence
        std::chrono::milliseconds deadAfter{3000}; // lost after this much silence
    };

    // Reports of a session; called on the session's thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnLogonState(int logonId, int state) = 0;
        virtual void OnConnectionLost(int logonId) = 0;
        virtual void OnParamChanged(int logonId, const ParamChangeEvent& event) = 0;
    };

    struct Target {
        in_addr address{};
        int port = 0;
        std::string user;
        std::string password; // wiped as soon as the login no longer needs it
    };

    ClientSession(int logonId, Target target, Listener& listener, Timing timing);
    ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    void Start();
    // Ends the session (a polite logout when logged in) and waits for its
    // thread. No report of this session follows.
    void Close();

    int LogonId() const { return m_logonId; }
    // DEVLINK_LOGON_* state.
    int State() const { return m_state; }
    DeviceDescription Description() const;

    // Sends a request and waits for its response. False with errno set when
    // there is none (not logged in, timeout, connection lost).
    bool Call(SessionProtocol::Msg type, const std::vector<uint8_t>& payload, SessionProtocol::Status& status,
              std::vector<uint8_t>& body);

private:
    struct Pending {
        bool done = false;
        int error = 0;
        SessionProtocol::Status status = SessionProtocol::Status::Ok;
        std::vector<uint8_t> body;
    };

    void Run();
    int Login();
    int Connect(Clock::time_point deadline);
    std::optional<SessionFrame> Exchange(SessionProtocol::Msg type, const std::vector<uint8_t>& payload,
                                         Clock::time_point deadline, int& failState);
    void Serve();
    bool ReadAvailable();
    bool OnFrame(const SessionFrame& frame);
    bool Send(SessionProtocol::Msg type, const std::vector<uint8_t>& payload, uint32_t* seq,
              Clock::time_point deadline);
    bool SendLocked(const std::vector<uint8_t>& bytes, Clock::time_point deadline);
    bool WaitReadable(Clock::time_point deadline);
    void FailPending(int error);
    void CloseSocket();
    void SetState(int state);
    void WipePassword();

    const int m_logonId;
    Target m_target;
    Listener& m_listener;
    const Timing m_timing;

    std::atomic<int> m_state;
    std::atomic<bool> m_closing{false};
    int m_wake = -1;
    std::thread m_thread;
    FrameParser m_parser;
    Clock::time_point m_lastHeard;
    uint32_t m_lastEventSeq = 0;

    std::mutex m_writeMutex; // socket writes, sequence numbers and the socket itself
    int m_fd = -1;
    uint32_t m_seq = 0;

    mutable std::mutex m_mutex; // pending calls and the description
    std::condition_variable m_cv;
    std::map<uint32_t, Pending*> m_pending;
    DeviceDescription m_description;
};
