#pragma once

#include "LanProbe.h"
#include "lanprobe/LanProbeDelivery.h"
#include "lanprobe/LanProbeSecret.h"
#include "lanprobe/wire/WireCommand.h"
#include "net/NetConfinement.h"
#include "net/NetInterfaces.h"
#include "net/NetNeighbours.h"
#include "net/NetUdpSocket.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

class WireMessage;

// The discovery library's one engine: two UDP sockets (our protocol and
// WS-Discovery), a receiving thread that also retransmits and times out
// commands, and the delivery threads that call the application.
class LanProbeEngine {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kRetransmit = std::chrono::milliseconds(250);
    static constexpr auto kCommandTimeout = std::chrono::milliseconds(1500);
    // How long a reading of the neighbour table names the MACs of answers.
    static constexpr auto kNeighbourReadingAge = std::chrono::milliseconds(500);
    static constexpr int kNoAnswer = -1;

    static LanProbeEngine& Instance();

    bool Startup();
    void Closeup();
    void SetCallback(int kind, LanProbeNotify callback);

    void SeekServers();
    bool SeekSpecific(const char* ip);
    const char* InterfaceName(int index);
    void SelectInterface(int index);

    // The application's password, the proof of every command that names no
    // secret of its own; empty: such commands go without proof (and are
    // refused). Kept until replaced or until Closeup.
    void SetPassword(std::string_view password);

    // Sends a MAC-addressed command. With wait, returns the device's status
    // (0 success) or kNoAnswer; without, returns 0 at once and the outcome
    // arrives as a kind-0 notification only. secret: what the command
    // proves (a recovery code, the password of a configuration block);
    // null: the application's password. It never leaves this process, only
    // an HMAC over the device's nonce does.
    int Command(const WireCommand& command, const LanProbeSecret* secret, bool wait);

private:
    struct Pending;
    struct WsdRound {
        std::string messageId;
        std::set<std::string> delivered;
    };

    LanProbeEngine() = default;
    void Run();
    void ReceiveProtocol();
    void ReceiveWsd();
    bool IsRepeat(const char* data, std::size_t size, const NetDatagramInfo& info);
    std::string NeighbourMac(std::uint32_t address);
    void OnProbeReply(const WireMessage& message);
    void OnNonceReply(const WireMessage& message);
    void OnResult(const WireMessage& message);
    void ServiceCommands();
    void Transmit(Pending& pending);
    void Finish(Pending& pending, int status, const std::string& deviceIp);
    bool Broadcast(NetUdpSocket& socket, std::uint16_t port, const std::vector<std::uint8_t>& bytes, bool multicast);
    std::vector<NetInterface> Targets();
    bool FromAllowedInterface(const NetDatagramInfo& info);
    std::uint32_t NewTxid();
    void Wake();

    std::mutex m_mutex; // everything below but the sockets' sends
    std::mutex m_sendMutex;
    std::condition_variable m_commandDone;
    bool m_started = false;
    bool m_stop = false;
    NetConfinement m_confinement;
    NetUdpSocket m_socket;
    NetUdpSocket m_wsdSocket;
    int m_wakeFd = -1;
    std::uint16_t m_port = 0;
    std::uint16_t m_wsdPort = 0;
    std::thread m_thread;
    std::unique_ptr<LanProbeDelivery> m_delivery;
    LanProbeNotify m_callbacks[2] = {nullptr, nullptr};
    std::vector<unsigned> m_allowedIndexes; // interfaces that may carry traffic
    std::deque<std::string> m_names;        // display names handed out (kept)
    std::vector<NetInterface> m_listed;     // the last enumeration
    std::string m_selected;                 // display name; empty: all
    std::deque<std::uint32_t> m_probeTxids;
    std::deque<WsdRound> m_wsdRounds;
    std::list<std::shared_ptr<Pending>> m_pending;
    LanProbeSecret m_password;
    // The receiving thread's own: the digests of the last WS-Discovery
    // datagrams, the last reading of the neighbour table.
    std::unordered_set<std::size_t> m_recentDigests;
    std::deque<std::size_t> m_recentOrder;
    NetNeighbours m_neighbours;
    Clock::time_point m_neighboursRead{};
};
