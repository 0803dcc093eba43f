/*
 * Allows one firmware upload at a time through a busy flag. Begin sets the flag under the mutex
 * and returns an Upload whose destructor clears it, so the store must outlive its uploads. An
 * Upload passes bytes to a FirmwareVerifier and turns its failures into upgrade reasons; Apply
 * then records an accepted header's version.
 */
#include "sim/media/FirmwareStore.h"

FirmwareStore::FirmwareStore(uint16_t deviceType, FirmwareVersions versions)
    : m_deviceType(deviceType), m_versions(std::move(versions))
{
}

FirmwareVersions FirmwareStore::Versions() const
{
    std::lock_guard lock(m_mutex);
    return m_versions;
}

std::unique_ptr<FirmwareStore::Upload> FirmwareStore::Begin(int type)
{
    std::lock_guard lock(m_mutex);
    if (m_busy)
        return nullptr;
    m_busy = true;
    return std::unique_ptr<Upload>(new Upload(*this, type));
}

// A plugin target sets the plugin version; every other target sets the kernel version.
bool FirmwareStore::Apply(const FirmwareHeader& header)
{
    std::lock_guard lock(m_mutex);
    (header.target == FirmwareHeader::Target::Plugin ? m_versions.plugin : m_versions.kernel) = header.version;
    return header.NeedsRestart();
}

FirmwareStore::Upload::Upload(FirmwareStore& store, int type) : m_store(store), m_type(type)
{
}

FirmwareStore::Upload::~Upload()
{
    std::lock_guard lock(m_store.m_mutex);
    m_store.m_busy = false;
}

// Header and truncation failures keep their own reasons; every other failure is reported as a bad
// digest.
FirmwareStore::Reason FirmwareStore::Upload::Failed(FirmwareVerifier::Failure failure) const
{
    switch (failure) {
    case FirmwareVerifier::Failure::Header:
        return Reason::BadHeader;
    case FirmwareVerifier::Failure::Truncated:
        return Reason::Truncated;
    default:
        return Reason::BadDigest;
    }
}

FirmwareStore::Reason FirmwareStore::Upload::Feed(const uint8_t* data, size_t size)
{
    // Counts every byte handed in, including those of a chunk that the verifier refuses.
    m_received += size;
    if (m_verifier.Feed(data, size) == FirmwareVerifier::State::Failed)
        return Failed(m_verifier.GetFailure());
    if (!m_headerChecked && m_verifier.GetState() == FirmwareVerifier::State::Payload) {
        // Known from the header: refuse at once, not after the whole file.
        m_headerChecked = true;
        const FirmwareHeader& header = m_verifier.Header();
        if (static_cast<int>(header.kind) != m_type)
            return Reason::WrongKind;
        if (!header.Fits(m_store.m_deviceType))
            return Reason::Foreign;
    }
    return Reason::Taken;
}

FirmwareStore::Reason FirmwareStore::Upload::Finish()
{
    if (m_verifier.Finish() != FirmwareVerifier::State::Complete)
        return Failed(m_verifier.GetFailure());
    return Reason::Taken;
}
