#include "devlink/mediaclient/Upgrader.h"

#include "devlink/media/MediaMessages.h"

#include <algorithm>
#include <vector>

using MediaProtocol::Record;

namespace {
constexpr MediaSocket::Ms kSendTimeout{15000};
// The device checks the digest and writes the file after the last byte.
constexpr MediaSocket::Ms kResultTimeout{60000};
constexpr size_t kChunk = 256 * 1024;
} // namespace

Upgrader::Upgrader(int logonId, FILE* file, uint64_t size, MediaSocket socket, Finish finish)
    : m_logonId(logonId), m_file(file), m_size(size), m_socket(std::move(socket)), m_finish(std::move(finish))
{
}

Upgrader::~Upgrader()
{
    Cancel();
    // The completion callback may log off or clean up, which ends this
    // upgrader on its own thread: that thread has nothing left to do after
    // the callback, so it is let go instead of joined.
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    if (m_file)
        std::fclose(m_file);
}

void Upgrader::Start()
{
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
}

void Upgrader::Cancel()
{
    {
        std::lock_guard lock(m_finishMutex);
        m_cancelled = true;
    }
    m_finishCv.notify_all();
    m_socket.Shutdown();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

bool Upgrader::OnRecord(Record type, const std::vector<uint8_t>& payload)
{
    if (type == Record::UpgradeProgress) {
        const auto progress = ProgressRecord::Decode(payload);
        if (!progress)
            return false;
        // 100 is kept for the device's acceptance.
        const uint64_t percent = m_size ? std::min<uint64_t>(progress->bytes, m_size) * 100 / m_size : 0;
        m_percent = static_cast<int>(std::min<uint64_t>(percent, 99));
        return true;
    }
    if (type == Record::UpgradeResult) {
        const auto result = CodeRecord::Decode(payload);
        if (!result)
            return false;
        m_haveResult = true;
        m_taken = result->code == static_cast<int32_t>(MediaProtocol::UpgradeReason::Taken);
        return true;
    }
    return true; // newer records are skipped
}

bool Upgrader::Transfer()
{
    std::vector<uint8_t> chunk(kChunk);
    uint64_t sent = 0;
    while (sent < m_size && !m_haveResult) {
        // The device may answer early (a refused file): read before sending on.
        while (m_socket.Readable(MediaSocket::Ms(0))) {
            Record type{};
            std::vector<uint8_t> payload;
            if (m_socket.ReceiveRecord(type, payload, MediaSocket::Ms(0)) != MediaSocket::ReadResult::Record ||
                !OnRecord(type, payload))
                return false;
        }
        if (m_haveResult)
            break;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), m_size - sent));
        if (std::fread(chunk.data(), 1, want, m_file) != want || !m_socket.Send(chunk.data(), want, kSendTimeout))
            return false;
        sent += want;
    }
    while (!m_haveResult) {
        Record type{};
        std::vector<uint8_t> payload;
        if (m_socket.ReceiveRecord(type, payload, kResultTimeout) != MediaSocket::ReadResult::Record ||
            !OnRecord(type, payload))
            return false;
    }
    return m_taken;
}

void Upgrader::Run()
{
    const bool taken = Transfer();
    if (taken)
        m_percent = 100;
    // Finished first: the application may start the next file of the login
    // as soon as it hears of this one.
    m_finished = true;
    if (m_finish)
        m_finish(m_logonId, taken ? 0 : -1);
    {
        std::lock_guard lock(m_finishMutex);
        m_reported = true;
    }
    m_finishCv.notify_all();
}

bool Upgrader::WaitFinished(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_finishMutex);
    return m_finishCv.wait_for(lock, limit, [this] { return m_reported || m_cancelled; });
}
