/*
 * Runs one live video connection on its own thread. Start opens the pipeline's decoder and
 * launches a thread holding a shared_ptr to the receiver, so the receiver must already be owned by
 * one. The thread reads records with a one-second idle timeout. It stops when the socket closes or
 * the pipeline rejects a record, then ends play. Stop shuts the socket so that the blocked read
 * returns, then joins the thread, or detaches it when called on it.
 */
#include "devlink/mediaclient/VideoReceiver.h"

using MediaProtocol::Record;

namespace {
constexpr MediaSocket::Ms kIdle{1000};
constexpr MediaSocket::Ms kSendTimeout{2000};
} // namespace

// The key-frame hook captures `this`. m_socket is declared before m_pipeline, so the socket exists
// when the pipeline takes the hook.
VideoReceiver::VideoReceiver(int logonId, int channel, MediaSocket socket, VideoPipeline::Hooks hooks)
    : m_logonId(logonId), m_channel(channel), m_socket(std::move(socket)), m_pipeline([this, hooks]() mutable {
          // Key frame requests go back on this stream's own connection.
          hooks.requestKeyframe = [this] { m_socket.SendRecord(Record::KeyframeRequest, nullptr, 0, kSendTimeout); };
          return hooks;
      }())
{
}

VideoReceiver::~VideoReceiver()
{
    if (m_thread.joinable())
        m_thread.detach(); // only when the last owner is the thread itself, at its very end
}

bool VideoReceiver::Start(std::string& error)
{
    if (!m_pipeline.Open(error))
        return false;
    m_thread = std::thread([self = shared_from_this()] { self->Run(); });
    return true;
}

void VideoReceiver::Stop()
{
    m_socket.Shutdown();
    if (!m_thread.joinable())
        return;
    // A thread cannot join itself, so a Stop from inside present() detaches instead.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void VideoReceiver::Run()
{
    for (;;) {
        Record type{};
        std::vector<uint8_t> payload;
        // Any result other than Closed or Record, such as an idle timeout, just loops back to read
        // again.
        const auto result = m_socket.ReceiveRecord(type, payload, kIdle);
        if (result == MediaSocket::ReadResult::Closed)
            break;
        if (result == MediaSocket::ReadResult::Record && !m_pipeline.OnRecord(type, payload))
            break;
    }
    // Play ends however the loop ended, so no present() follows a dead connection.
    m_pipeline.StopPlay();
}
