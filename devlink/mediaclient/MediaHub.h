// The library's media calls: live video connections, video keys, firmware
// uploads, disk formats, disk information and digital channels. Each media
// job asks the device over the login's session for a ticket, then opens its
// own media connection to the device's client port (docs/media-protocol.md).
// Everything a login started ends when it is logged off.
#pragma once

#include "DevLinkSDK.h"
#include "devlink/mediaclient/FormatWatcher.h"
#include "devlink/media/MediaMessages.h"
#include "devlink/mediaclient/Upgrader.h"
#include "devlink/mediaclient/VideoReceiver.h"
#include "net/NetConfinement.h"

#include <netinet/in.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class MediaHub {
public:
    // What the media calls need from the library's sessions.
    struct Core {
        // One request on the login's session: 0 with the answer's body, or
        // -1 with errno set.
        std::function<int(int logonId, uint16_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>& body)>
            request;
        // The device address of a login; false for an unknown login.
        std::function<bool(int logonId, in_addr& address)> address;
        // A main notification (logon ID, code, detail, parameter).
        std::function<void(int logonId, int code, int detail, int param)> notify;
    };

    // Media connections (video, upgrade, format) go only where
    // confinement allows.
    MediaHub(Core core, NetConfinement confinement);
    ~MediaHub();
    MediaHub(const MediaHub&) = delete;
    MediaHub& operator=(const MediaHub&) = delete;

    // Results as the exports return them; errno set on failure.
    int StartRecv(int* connectionId, const DevLinkVideoClientInfo* info);
    int StartPlay(int connectionId, const DevLinkVideoWindow* window);
    int StopPlay(int connectionId);
    int StopRecv(int connectionId);
    int ShowBitrate(int connectionId, int x, int y, int show);
    int SetVideoDecrypt(int logonId, int channel, const DevLinkVideoDecryptInfo* info, int length);

    int Upgrade(int logonId, const char* path, int type, DevLinkUpgradeNotify done);
    int UpgradePercent(int logonId);
    // Waits until a firmware file of the login that is on its way has
    // reported its outcome (at once when none is).
    void AwaitUpgrade(int logonId, std::chrono::milliseconds limit);

    int DiskInfo(int logonId, DevLinkDiskInfoSet* disks, int length);
    int FormatDisk(int logonId, int disk, int partitions, int fileSystem);
    int ChannelProperty(int logonId, int channel, int property, void* value, int length);
    int DigitalChannelConfig(int logonId, int channel, DevLinkDigitalChannelConfig* config, int length);

    // Stops every media job of a login (logged off, or gone).
    void EndLogon(int logonId);

private:
    // Asks for a ticket and opens the attached media connection; an invalid
    // socket (errno set) on failure.
    MediaSocket OpenMedia(int logonId, MediaProtocol::Msg type, const std::vector<uint8_t>& payload,
                          MediaProtocol::Purpose purpose);
    // A fixed-size answer copied to out.
    int Read(int logonId, MediaProtocol::Msg type, const std::vector<uint8_t>& payload, void* out, size_t size);
    std::shared_ptr<VideoReceiver> Receiver(int connectionId);
    // One upload at a time per login: the claim is taken before the ticket
    // is asked for, so concurrent calls cannot both get through.
    bool ClaimUpgrade(int logonId);
    int BeginUpgrade(int logonId, const char* path, int type, DevLinkUpgradeNotify done);

    Core m_core;
    const NetConfinement m_confinement;
    std::mutex m_mutex;
    int m_nextConnection = 1;
    std::map<int, std::shared_ptr<VideoReceiver>> m_receivers;
    std::map<std::pair<int, int>, std::string> m_keys; // (logon ID, channel) -> video key
    std::map<int, std::shared_ptr<Upgrader>> m_upgrades;
    std::set<int> m_claimedUpgrades;
    std::multimap<int, std::shared_ptr<FormatWatcher>> m_formats;
};
