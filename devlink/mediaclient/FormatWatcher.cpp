/*
 * Runs a thread that reads format records from the media connection until a code other than
 * progress ends it, passing each report to the notify function. Cancel shuts the socket down so
 * that the blocking read returns, then joins the thread.
 */
#include "devlink/mediaclient/FormatWatcher.h"

#include "DevLinkSDK.h"
#include "devlink/media/MediaMessages.h"

using MediaProtocol::Record;

namespace {
// A format reports at least every few seconds; silence this long is a loss.
constexpr MediaSocket::Ms kSilence{30000};
} // namespace

FormatWatcher::FormatWatcher(MediaSocket socket, Notify notify)
    : m_socket(std::move(socket)), m_notify(std::move(notify))
{
}

FormatWatcher::~FormatWatcher()
{
    Cancel();
}

void FormatWatcher::Start()
{
    m_thread = std::thread(&FormatWatcher::Run, this);
}

void FormatWatcher::Cancel()
{
    m_cancelled = true;
    m_socket.Shutdown();
    if (m_thread.joinable())
        m_thread.join();
}

void FormatWatcher::Run()
{
    bool ended = false;
    while (!ended) {
        Record type{};
        std::vector<uint8_t> payload;
        // A kSilence timeout, a closed connection or any other non-record result leaves the loop
        // without a result.
        if (m_socket.ReceiveRecord(type, payload, kSilence) != MediaSocket::ReadResult::Record)
            break;
        if (type != Record::FormatProgress)
            continue;
        const auto report = CodeRecord::Decode(payload);
        // An undecodable report is treated like a lost connection.
        if (!report)
            break;
        ended = report->code != DEVLINK_NOTIFY_FORMAT_PROGRESS;
        if (!m_cancelled)
            m_notify(report->code, report->value);
    }
    // Once cancelled, no report at all is passed on, not even the loss.
    if (!ended && !m_cancelled)
        m_notify(DEVLINK_NOTIFY_FORMAT_FAILED, MediaProtocol::kFormatLost);
    m_finished = true;
}
