// One TCP connection of the media side (both ends): whole writes and reads
// bounded by timeouts, media records (type, flags, length, payload), and a
// shutdown that any thread may use to wake a blocked call at once.
#pragma once

#include "devlink/media/MediaProtocol.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <vector>

class MediaSocket {
public:
    using Ms = std::chrono::milliseconds;
    enum class ReadResult { Record, Timeout, Closed };
    // Once a record has begun, the rest must follow within this.
    static constexpr Ms kRecordTimeout{10000};

    MediaSocket() = default;
    // Takes a connected socket (made non-blocking here).
    explicit MediaSocket(int fd);
    ~MediaSocket();
    MediaSocket(MediaSocket&& other) noexcept;
    MediaSocket& operator=(MediaSocket&& other) noexcept;
    MediaSocket(const MediaSocket&) = delete;
    MediaSocket& operator=(const MediaSocket&) = delete;

    // Connects within the timeout; an invalid socket (errno set) on failure.
    static MediaSocket Connect(in_addr address, int port, Ms timeout);

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    bool Send(const void* data, size_t size, Ms timeout);
    bool SendRecord(MediaProtocol::Record type, const uint8_t* payload, size_t size, Ms timeout);
    bool SendRecord(MediaProtocol::Record type, const std::vector<uint8_t>& payload, Ms timeout)
    {
        return SendRecord(type, payload.data(), payload.size(), timeout);
    }
    // Exactly `size` bytes within the timeout.
    bool Receive(void* data, size_t size, Ms timeout);
    // Up to `size` bytes as soon as any arrive; 0 when the connection closed
    // or nothing came within the timeout.
    size_t ReceiveSome(void* data, size_t size, Ms timeout);
    // Waits up to `idle` for a record to begin. Closed also covers a broken
    // or malformed record: the connection is over.
    ReadResult ReceiveRecord(MediaProtocol::Record& type, std::vector<uint8_t>& payload, Ms idle);
    // True when bytes wait to be read (or the peer closed), after up to `wait`.
    bool Readable(Ms wait) const;
    // Wakes every blocked call; the connection is over. Safe from any thread
    // while the owner keeps the object alive.
    void Shutdown();

private:
    bool Wait(short events, std::chrono::steady_clock::time_point deadline) const;
    void Close();

    int m_fd = -1;
};
