// The firmware of a simulated device: its versions, and the check of an
// uploaded file while it streams in. A file takes effect only when it was
// complete, undamaged, of the announced kind and made for this device type;
// anything else changes nothing. One upload at a time.
#pragma once

#include "devlink/media/FirmwareVerifier.h"
#include "devlink/media/MediaProtocol.h"

#include <memory>
#include <mutex>
#include <string>

struct FirmwareVersions {
    std::string kernel; // the system version that discovery answers carry
    std::string plugin; // the browser plug-in version
};

class FirmwareStore {
public:
    using Reason = MediaProtocol::UpgradeReason;

    // One upload; releases the store when destroyed.
    class Upload {
    public:
        ~Upload();
        Upload(const Upload&) = delete;
        Upload& operator=(const Upload&) = delete;

        // Reason::Taken while everything is fine so far; any other reason
        // ends the upload (the caller stops reading).
        Reason Feed(const uint8_t* data, size_t size);
        // After the last byte: Taken when the file is complete and sound.
        Reason Finish();
        const FirmwareHeader& Header() const { return m_verifier.Header(); }
        uint64_t Received() const { return m_received; }

    private:
        friend class FirmwareStore;
        Upload(FirmwareStore& store, int type);
        Reason Failed(FirmwareVerifier::Failure failure) const;

        FirmwareStore& m_store;
        const int m_type;
        FirmwareVerifier m_verifier;
        uint64_t m_received = 0;
        bool m_headerChecked = false;
    };

    FirmwareStore(uint16_t deviceType, FirmwareVersions versions);

    FirmwareVersions Versions() const;
    // Null while another upload runs.
    std::unique_ptr<Upload> Begin(int type);
    // Takes a file that Finish accepted: the versions change; true when the
    // device must restart now.
    bool Apply(const FirmwareHeader& header);

private:
    const uint16_t m_deviceType;
    mutable std::mutex m_mutex;
    FirmwareVersions m_versions;
    bool m_busy = false;
};
