/*
 * Wraps one non-blocking TCP socket. Send and Receive loop over send and recv, and on EAGAIN they
 * wait in poll until a deadline fixed at entry, so the timeout bounds the whole transfer rather
 * than each piece. Records are an 8-byte header (type, zero flags, length) followed by the
 * payload, written and read with the same host-order layout. The object owns its descriptor: a
 * move hands it over and leaves the source at -1, while Shutdown only stops traffic and keeps it
 * open.
 */
#include "devlink/media/MediaSocket.h"

#include "devlink/proto/ByteWriter.h"

#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline)
{
    // Clamped to 0 to 60000 ms so the int cast cannot overflow. Wait repeats a poll that expires
    // before the deadline, so a 150 s timeout polls 60 s, 60 s and then about 30 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 60000));
}

} // namespace

MediaSocket::MediaSocket(int fd) : m_fd(fd)
{
    if (m_fd < 0)
        return;
    // Non-blocking calls return EAGAIN instead of stalling, which lets every loop below bound its
    // wait with poll. TCP_NODELAY keeps small records from being held back.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

MediaSocket::~MediaSocket()
{
    Close();
}

MediaSocket::MediaSocket(MediaSocket&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

MediaSocket& MediaSocket::operator=(MediaSocket&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void MediaSocket::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

MediaSocket MediaSocket::Connect(in_addr address, int port, Ms timeout)
{
    MediaSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.Valid())
        return socket;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = address;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(socket.m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0)
        return socket;
    // Any errno other than EINPROGRESS is a failure. Returning a default socket lets the local
    // socket's destructor close the new descriptor.
    if (errno != EINPROGRESS)
        return MediaSocket();
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only means the attempt has ended; SO_ERROR tells whether it succeeded. On
    // failure errno holds that error, or ETIMEDOUT when none was read.
    if (!socket.Wait(POLLOUT, Clock::now() + timeout) ||
        getsockopt(socket.m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        errno = error ? error : ETIMEDOUT;
        return MediaSocket();
    }
    return socket;
}

bool MediaSocket::Wait(short events, Clock::time_point deadline) const
{
    pollfd p{m_fd, events, 0};
    for (;;) {
        const int ready = poll(&p, 1, RemainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0) {
            if (Clock::now() >= deadline) {
                errno = ETIMEDOUT;
                return false;
            }
            continue;
        }
        if (errno != EINTR)
            return false;
    }
}

bool MediaSocket::Readable(Ms wait) const
{
    pollfd p{m_fd, POLLIN, 0};
    return m_fd >= 0 && poll(&p, 1, static_cast<int>(wait.count())) > 0;
}

bool MediaSocket::Send(const void* data, size_t size, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // signal.
        const ssize_t n = send(m_fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (n < 0 && errno == EAGAIN && !Wait(POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

bool MediaSocket::SendRecord(MediaProtocol::Record type, const uint8_t* payload, size_t size, Ms timeout)
{
    // Refused before any byte is sent, so the stream never carries part of an oversized record.
    if (size > MediaProtocol::kMaxRecord)
        return false;
    const auto header = ByteWriter().U16(static_cast<uint16_t>(type)).U16(0).U32(static_cast<uint32_t>(size)).Take();
    // Small records go out in one segment; big ones skip the copy.
    if (size <= 4096) {
        std::vector<uint8_t> record = header;
        record.insert(record.end(), payload, payload + size);
        return Send(record.data(), record.size(), timeout);
    }
    // Each Send starts its own deadline, so a large record may take up to twice the timeout.
    return Send(header.data(), header.size(), timeout) && Send(payload, size, timeout);
}

bool MediaSocket::Receive(void* data, size_t size, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    auto* p = static_cast<uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = recv(m_fd, p, size, 0);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n == 0) {
            errno = ECONNRESET;
            return false;
        } else if (errno != EAGAIN && errno != EINTR) {
            return false;
        } else if (errno == EAGAIN && !Wait(POLLIN, deadline)) {
            return false;
        }
    }
    return true;
}

size_t MediaSocket::ReceiveSome(void* data, size_t size, Ms timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const ssize_t n = recv(m_fd, data, size, 0);
        if (n > 0)
            return static_cast<size_t>(n);
        // A close, an error and a timeout all give 0, so the result alone cannot tell them apart.
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || (errno == EAGAIN && !Wait(POLLIN, deadline)))
            return 0;
    }
}

MediaSocket::ReadResult MediaSocket::ReceiveRecord(MediaProtocol::Record& type, std::vector<uint8_t>& payload, Ms idle)
{
    // Timeout only when nothing arrived within idle; a poll error becomes Closed. The header and
    // the payload then each get their own kRecordTimeout.
    if (!Wait(POLLIN, Clock::now() + idle))
        return errno == ETIMEDOUT ? ReadResult::Timeout : ReadResult::Closed;
    uint8_t header[MediaProtocol::kRecordHeaderSize];
    if (!Receive(header, sizeof header, kRecordTimeout))
        return ReadResult::Closed;
    uint16_t rawType = 0, flags = 0;
    uint32_t length = 0;
    std::memcpy(&rawType, header, 2);
    std::memcpy(&flags, header + 2, 2);
    std::memcpy(&length, header + 4, 4);
    // A length over 8 MiB (8u << 20) is refused before the resize, so the payload buffer never
    // grows past that.
    if (flags != 0 || length > MediaProtocol::kMaxRecord)
        return ReadResult::Closed;
    // The type is not checked against Record, so callers see unknown values as they came.
    type = static_cast<MediaProtocol::Record>(rawType);
    payload.resize(length);
    return Receive(payload.data(), length, kRecordTimeout) ? ReadResult::Record : ReadResult::Closed;
}

void MediaSocket::Shutdown()
{
    // shutdown wakes a poll or recv blocked in another thread, and the descriptor stays open until
    // Close.
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
}
