// The session side of one simulated device: how it presents itself on the
// network, who may log in (it keeps only a salted verifier, never the
// password), and its settings.
#pragma once

#include "DevLinkSDK.h"
#include "sim/session/DeviceSettings.h"
#include "sim/session/LoginThrottle.h"
#include "sim/session/SessionExtension.h"
#include "sim/session/SessionProfile.h"
#include "devlink/proto/SessionProtocol.h"
#include "devlink/proto/SessionAuth.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// The template section a write belongs to, as batch setup applies them.
enum class WriteSection { None, Camera, Common, Channel };
WriteSection SectionOfParam(SessionProtocol::Param param);
// "camera", "common", "channel"; None for any other text.
WriteSection SectionNamed(const std::string& name);

// Misbehaviour of a device's writes (fleet file faults).
struct SessionWriteFaults {
    WriteSection refuse = WriteSection::None; // answered "out of range", nothing stored, no report
    WriteSection ignore = WriteSection::None; // answered "ok", nothing stored, no report
    int dropAfterWrites = 0;                  // the write after this many accepted ones drops the device
};

struct SessionIdentity {
    std::string ip; // address the device listens on
    int servicePort = 3000;
    int clientPort = 3001;
    int httpPort = 80;
    std::string mask = "255.0.0.0";
    std::string gateway;
    std::string dns;
    std::string mac;
};

class SessionDevice {
public:
    static constexpr int kDefaultSessionLimit = 8;

    SessionDevice(SessionIdentity identity, SessionProfile profile, std::string_view user, std::string_view password,
                  int sessionLimit = kDefaultSessionLimit, const std::string& savedSettings = {},
                  DeviceSettings::PersistFn persist = {});

    // A copy: the discovery side changes the address and ports while
    // session threads read them.
    SessionIdentity Identity() const;
    // The server sets the port it actually bound (a device configured with
    // port 0 gets a free one).
    void SetServicePort(int port);
    // A new address or new ports; only while the device is not served.
    void SetAddress(const SessionIdentity& identity);
    DeviceSettings& Settings() { return m_settings; }
    // Where requests of the ranges beyond the session protocol's go (live
    // video, upgrades, disks, digital channels); none: they are unsupported.
    void SetExtension(std::shared_ptr<SessionExtension> extension) { m_extension = std::move(extension); }
    SessionExtension* Extension() const { return m_extension.get(); }
    const DeviceSettings& Settings() const { return m_settings; }
    int SessionLimit() const { return m_sessionLimit; }
    DevLinkLanParam LanParam() const;

    // What happens to a write of the section: carried out, refused, ignored,
    // or the device drops off. Accepted writes are counted for the drop.
    enum class WriteFate { Carry, Refuse, Ignore, Drop };
    void SetWriteFaults(const SessionWriteFaults& faults);
    WriteFate FateOfWrite(WriteSection section);

    // The verifier of a user name. An unknown user gets a fixed decoy, so
    // that the login fails only at the proof, like a wrong password.
    SessionVerifier VerifierFor(std::string_view user) const;
    // A changed password gets a new verifier (with a new salt); the same
    // password keeps the old one. Safe from any thread.
    void SetPassword(std::string_view password);

    // Wrong passwords are throttled as a careful device does: past
    // kMaxFailedLogins wrong proofs within kFailureWindow, logins are
    // refused until the oldest failure leaves the window. Safe from any
    // thread.
    static constexpr int kMaxFailedLogins = LoginThrottle::kMaxFailures;
    static constexpr std::chrono::seconds kFailureWindow = LoginThrottle::kWindow;
    void NoteFailedLogin() { m_throttle.NoteFailure(); }
    bool LoginsThrottled() const { return m_throttle.Throttled(); }

private:
    mutable std::mutex m_identityMutex;
    SessionIdentity m_identity;
    std::string m_user;
    mutable std::mutex m_mutex; // the verifier
    LoginThrottle m_throttle;
    SessionKey m_passwordDigest{};
    SessionVerifier m_verifier;
    SessionVerifier m_decoy;
    DeviceSettings m_settings;
    int m_sessionLimit;
    std::shared_ptr<SessionExtension> m_extension;
    SessionWriteFaults m_writeFaults; // set before the device is served
    std::atomic<int> m_acceptedWrites{0};
};
