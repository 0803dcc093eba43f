/*
 * Serves the media side of a simulated device in two steps. Handle checks a control request and
 * answers it with a single-use random ticket bound to a job and to the asking session. The client
 * then opens a separate media connection: Serve redeems the ticket, registers the socket in
 * m_active and runs the video, upgrade or format job on it. Tickets, active sockets, config and
 * client port are shared under m_mutex, so EndSession and DropAll can shut connections down from
 * other threads.
 */
#include "sim/media/MediaDevice.h"

#include "sim/media/VideoRecordMaker.h"
#include "devlink/proto/ByteWriter.h"
#include "devlink/media/FirmwareHeader.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>

using namespace MediaProtocol;
using Clock = std::chrono::steady_clock;

namespace {

// Each record send waits at most this long for the client.
constexpr MediaDevice::Ms kSendTimeout{5000};
// How often the video loop stops reading to check whether the session has ended.
constexpr MediaDevice::Ms kPoll{200};
constexpr uint64_t kMinProgressStep = 64 * 1024;
// A request for stream 254 with flags 256 becomes job stream 4; stream 254 with any other flags
// stays 254.
constexpr int32_t kStreamFour = 254; // stream 4 travels as 254 with the flag 256
constexpr int32_t kStreamFourFlag = 256;

template <class T> std::vector<uint8_t> Bytes(const T& value)
{
    return ByteWriter().Raw(&value, sizeof value).Take();
}

} // namespace

// A media connection in the device's list while it runs, so that a restart
// or the end of its session can close it from another thread.
class MediaDevice::Active {
public:
    // Keyed by the socket's address, so the entry lives exactly as long as this guard on the
    // serving thread's stack.
    Active(MediaDevice& device, MediaSocket& socket, std::weak_ptr<SessionTag> session)
        : m_device(device), m_socket(socket)
    {
        std::lock_guard lock(m_device.m_mutex);
        m_device.m_active[&m_socket] = std::move(session);
    }
    ~Active()
    {
        std::lock_guard lock(m_device.m_mutex);
        m_device.m_active.erase(&m_socket);
    }
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;

private:
    MediaDevice& m_device;
    MediaSocket& m_socket;
};

// One session's tag; when the session closes, its media connections end.
class MediaDevice::SessionContext : public SessionExtension::Context {
public:
    // Jobs and the active list keep only weak references to the tag. The destructor runs
    // EndSession while the tag is still alive, and those references expire once m_tag is destroyed
    // right after.
    explicit SessionContext(MediaDevice& device) : m_device(device), m_tag(std::make_shared<SessionTag>()) {}
    ~SessionContext() override { m_device.EndSession(m_tag.get()); }
    const std::shared_ptr<SessionTag>& Tag() const { return m_tag; }

private:
    MediaDevice& m_device;
    std::shared_ptr<SessionTag> m_tag;
};

MediaDevice::MediaDevice(uint16_t typeCode, FirmwareVersions versions, std::vector<SimDisk> disks,
                         std::vector<DigitalChannel> channels, MediaDeviceConfig config, Hooks hooks)
    : m_firmware(typeCode, std::move(versions)), m_disks(std::move(disks)), m_channels(std::move(channels)),
      m_hooks(std::move(hooks)), m_config(std::move(config))
{
}

MediaDevice::~MediaDevice()
{
    DropAll();
}

MediaDeviceConfig MediaDevice::Config() const
{
    std::lock_guard lock(m_mutex);
    return m_config;
}

void MediaDevice::SetConfig(const MediaDeviceConfig& config)
{
    std::lock_guard lock(m_mutex);
    m_config = config;
}

void MediaDevice::SetClientPort(int port)
{
    std::lock_guard lock(m_mutex);
    m_clientPort = port;
}

int MediaDevice::ClientPort() const
{
    std::lock_guard lock(m_mutex);
    return m_clientPort;
}

std::unique_ptr<SessionExtension::Context> MediaDevice::OpenContext()
{
    return std::make_unique<SessionContext>(*this);
}

// Returns std::nullopt when the payload does not decode, or when a DiskInfo payload is not empty.
// Any message type outside the switch gets Unsupported.
std::optional<MediaDevice::Status> MediaDevice::Handle(Context& context, uint16_t type,
                                                       const std::vector<uint8_t>& payload, std::vector<uint8_t>& body)
{
    const std::shared_ptr<SessionTag>& session = static_cast<SessionContext&>(context).Tag();
    switch (static_cast<Msg>(type)) {
    case Msg::VideoOpen:
        return OpenVideo(session, payload, body);
    case Msg::UpgradeOpen:
        return OpenUpgrade(session, payload, body);
    case Msg::DiskInfo:
        if (!payload.empty())
            return std::nullopt;
        body = Bytes(m_disks.InfoSet());
        return Status::Ok;
    case Msg::DiskFormat:
        return OpenFormat(session, payload, body);
    case Msg::ChannelProperty:
        return ChannelProperty(payload, body);
    case Msg::DigitalChannel:
        return DigitalConfig(payload, body);
    }
    return Status::Unsupported;
}

// The ticket bytes come from RAND_bytes (Internal when that fails) and expire after
// kTicketLifetimeMs. Expired tickets are purged only here, when a new one is issued. The answer
// carries the ticket and the current client port.
MediaDevice::Status MediaDevice::IssueTicket(Job job, std::vector<uint8_t>& body)
{
    Ticket ticket;
    if (RAND_bytes(ticket.bytes.data(), static_cast<int>(ticket.bytes.size())) != 1)
        return Status::Internal;
    ticket.expiry = Clock::now() + Ms(kTicketLifetimeMs);
    ticket.job = std::move(job);
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    std::erase_if(m_tickets, [&](const Ticket& t) { return t.expiry < now; });
    body = MediaTicket{ticket.bytes, static_cast<uint16_t>(m_clientPort)}.Encode();
    m_tickets.push_back(std::move(ticket));
    return Status::Ok;
}

// Compared with CRYPTO_memcmp, whose running time does not depend on where the bytes differ. A
// matching ticket is erased even when it has expired, names another purpose or belongs to a closed
// session, so a ticket cannot be tried twice.
std::optional<MediaDevice::Job> MediaDevice::Redeem(const MediaAttach& attach)
{
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    for (auto it = m_tickets.begin(); it != m_tickets.end(); ++it) {
        if (CRYPTO_memcmp(it->bytes.data(), attach.ticket.data(), it->bytes.size()) != 0)
            continue;
        Job job = std::move(it->job);
        const bool valid = it->expiry >= now && job.purpose == attach.purpose && !job.session.expired();
        m_tickets.erase(it); // single use, also when refused
        return valid ? std::optional<Job>(std::move(job)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<MediaDevice::Status> MediaDevice::OpenVideo(const std::shared_ptr<SessionTag>& session,
                                                          const std::vector<uint8_t>& payload,
                                                          std::vector<uint8_t>& body)
{
    const auto request = VideoOpenRequest::Decode(payload);
    if (!request)
        return std::nullopt;
    Job job;
    job.purpose = Purpose::Video;
    job.session = session;
    job.channel = request->channel;
    job.stream = request->stream == kStreamFour && request->streamFlags == kStreamFourFlag ? 4 : request->stream;
    VideoSettings settings;
    // The channel and stream are checked now so that a bad one is refused on the control
    // connection; ServeVideo asks the hook again when the stream starts.
    if (!m_hooks.videoSettings(job.channel, job.stream, settings))
        return Status::BadChannel;
    return IssueTicket(std::move(job), body);
}

std::optional<MediaDevice::Status> MediaDevice::OpenUpgrade(const std::shared_ptr<SessionTag>& session,
                                                            const std::vector<uint8_t>& payload,
                                                            std::vector<uint8_t>& body)
{
    const auto request = UpgradeOpenRequest::Decode(payload);
    if (!request)
        return std::nullopt;
    // Accepts only types 1 and 2, and a size from one header up to a header plus kMaxPayload; a
    // size of exactly kSize, meaning an empty payload, passes here.
    if ((request->type != 1 && request->type != 2) || request->size < FirmwareHeader::kSize ||
        request->size > FirmwareHeader::kSize + FirmwareHeader::kMaxPayload)
        return Status::OutOfRange;
    Job job;
    job.purpose = Purpose::Upgrade;
    job.session = session;
    job.upgradeType = request->type;
    job.size = request->size;
    return IssueTicket(std::move(job), body);
}

std::optional<MediaDevice::Status> MediaDevice::OpenFormat(const std::shared_ptr<SessionTag>& session,
                                                           const std::vector<uint8_t>& payload,
                                                           std::vector<uint8_t>& body)
{
    const auto request = DiskFormatRequest::Decode(payload);
    if (!request)
        return std::nullopt;
    if (!m_disks.Exists(request->disk))
        return Status::BadChannel;
    Job job;
    job.purpose = Purpose::Format;
    job.session = session;
    job.disk = request->disk;
    return IssueTicket(std::move(job), body);
}

std::optional<MediaDevice::Status> MediaDevice::ChannelProperty(const std::vector<uint8_t>& payload,
                                                                std::vector<uint8_t>& body)
{
    const auto request = ChannelRequest::Decode(payload);
    if (!request)
        return std::nullopt;
    if (request->property != kPropertyChannelKind)
        return Status::Unsupported;
    // Kind 0 means no such channel; 1 or 2 is sent back as a 4-byte int32.
    const int32_t kind = m_channels.Kind(request->channel);
    if (kind == 0)
        return Status::BadChannel;
    body = Bytes(kind);
    return Status::Ok;
}

std::optional<MediaDevice::Status> MediaDevice::DigitalConfig(const std::vector<uint8_t>& payload,
                                                              std::vector<uint8_t>& body)
{
    const auto request = ChannelRequest::Decode(payload);
    if (!request)
        return std::nullopt;
    DevLinkDigitalChannelConfig config{};
    // Config fails both for a missing channel and for a local input, and Kind tells the two apart.
    if (!m_channels.Config(request->channel, config))
        return m_channels.Kind(request->channel) == 0 ? Status::BadChannel : Status::Unsupported;
    body = Bytes(config);
    return Status::Ok;
}

// Also shuts down sockets whose session tag has already expired. Shutdown only acts on the socket;
// the entry stays until the serving thread's Active guard is destroyed.
void MediaDevice::EndSession(const SessionTag* session)
{
    std::lock_guard lock(m_mutex);
    for (auto& [socket, owner] : m_active) {
        const auto tag = owner.lock();
        if (!tag || tag.get() == session)
            socket->Shutdown();
    }
}

// Clearing the tickets makes every pending attach fail. It does not wait for the serving threads
// to finish.
void MediaDevice::DropAll()
{
    std::lock_guard lock(m_mutex);
    m_tickets.clear();
    for (auto& [socket, owner] : m_active)
        socket->Shutdown();
}

void MediaDevice::Serve(MediaSocket socket)
{
    uint8_t bytes[kAttachSize];
    // The attach record must arrive whole within five seconds; on any failure the function returns
    // without answering.
    if (!socket.Receive(bytes, sizeof bytes, Ms(5000)))
        return;
    const auto attach = MediaAttach::Decode(bytes, sizeof bytes);
    const auto job = attach ? Redeem(*attach) : std::nullopt;
    if (!job)
        return;
    // Registering first and checking afterwards closes the gap: EndSession missed a session that
    // ended before this point, and the check below catches its expired tag.
    Active active(*this, socket, job->session);
    if (job->session.expired())
        return; // the session ended between redeeming and registering
    switch (job->purpose) {
    case Purpose::Video:
        return ServeVideo(socket, *job);
    case Purpose::Upgrade:
        return ServeUpgrade(socket, *job);
    case Purpose::Format:
        return ServeFormat(socket, *job);
    }
}

// Sends the stream information, then the channel's state if it is not 0, then frames from a
// VideoSource until the client closes or the session ends.
void MediaDevice::ServeVideo(MediaSocket& socket, const Job& job)
{
    VideoSettings first;
    if (!m_hooks.videoSettings(job.channel, job.stream, first))
        return;
    VideoRecordMaker maker(Config().videoKey);
    if (!maker.Ok() || !socket.SendRecord(Record::StreamInfo, maker.Info(first.encoding).Encode(), kSendTimeout))
        return;
    const auto report = [&](int state) {
        return socket.SendRecord(Record::VideoState, CodeRecord{state, 0}.Encode(), kSendTimeout);
    };
    int shownState = m_channels.State(job.channel);
    if (shownState != 0 && !report(shownState))
        return;

    // self is filled in after construction because the packet callback needs the source to request
    // a keyframe; it is set before Start.
    VideoSource* self = nullptr;
    VideoSource source(
        [&](VideoSettings& s) { return !job.session.expired() && m_hooks.videoSettings(job.channel, job.stream, s); },
        [&](VideoPacket&& packet) {
            const int state = m_channels.State(job.channel);
            if (state != shownState) {
                if (!report(state))
                    return socket.Shutdown();
                shownState = state;
                if (state == 0)
                    self->RequestKeyframe(); // the picture resumes at once
            }
            // While the channel is disabled (39) or disconnected (40), packets are dropped and
            // only state changes are sent.
            const auto record = state == 0 ? maker.Frame(packet) : std::vector<uint8_t>{};
            if (state == 0 && (record.empty() || !socket.SendRecord(Record::VideoFrame, record, kSendTimeout)))
                socket.Shutdown(); // a client that stopped reading, or a failure: the stream ends
        },
        [&](const std::string&) { socket.Shutdown(); });
    self = &source;
    std::string error;
    if (!source.Start(error))
        return;
    // The client's records are read every kPoll; a keyframe request is passed to the source, and
    // anything else is ignored.
    for (;;) {
        Record type{};
        std::vector<uint8_t> payload;
        const auto result = socket.ReceiveRecord(type, payload, kPoll);
        if (result == MediaSocket::ReadResult::Closed || job.session.expired())
            break;
        if (result == MediaSocket::ReadResult::Record && type == Record::KeyframeRequest)
            source.RequestKeyframe();
    }
    source.Stop();
}

void MediaDevice::ServeUpgrade(MediaSocket& socket, const Job& job)
{
    const auto send = [&](Record type, const std::vector<uint8_t>& payload) {
        return socket.SendRecord(type, payload, kSendTimeout);
    };
    auto upload = m_firmware.Begin(job.upgradeType);
    if (!upload) {
        send(Record::UpgradeResult, CodeRecord{static_cast<int32_t>(UpgradeReason::Busy), 0}.Encode());
        return;
    }
    const MediaDeviceConfig config = Config();
    // Example: a 1,000,000-byte file with drop_upload_at 50 cuts the connection once 500,000 bytes
    // have arrived; a negative percentage never drops.
    const uint64_t dropAt = config.dropUploadAtPercent < 0
                                ? UINT64_MAX
                                : job.size * static_cast<uint64_t>(config.dropUploadAtPercent) / 100;
    // About a hundred progress reports a file, none for every few bytes:
    // one whenever the bytes taken pass a multiple of the step, and one
    // with the whole size when the last byte has arrived.
    const uint64_t progressStep = std::max(kMinProgressStep, job.size / 100);
    std::vector<uint8_t> buffer(256 * 1024);
    uint64_t received = 0;
    UpgradeReason reason = UpgradeReason::Taken;
    // Reads no further than the announced size; any Feed result other than Taken ends the loop.
    while (received < job.size && reason == UpgradeReason::Taken) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), job.size - received));
        const size_t got = socket.ReceiveSome(buffer.data(), want, config.uploadIdle);
        if (got == 0) {
            reason = UpgradeReason::Truncated; // the client stopped sending, or went quiet
            break;
        }
        const uint64_t before = received;
        received += got;
        reason = upload->Feed(buffer.data(), got);
        // The drop comes after Feed and before any result: no result record is sent, the upload is
        // released on return and the versions stay as they were.
        if (received >= dropAt) {
            if (m_hooks.dropSessions)
                m_hooks.dropSessions(); // a pulled cable in the middle of the transfer
            socket.Shutdown();
            return;
        }
        // Example: 10,485,760 bytes give a step of 104,857, while a 1,048,576-byte file would give
        // 10,485, so the 65,536 minimum applies. With step 65,536, moving from 60,000 to 70,000
        // crosses a multiple and is reported.
        if ((received / progressStep > before / progressStep || received == job.size) &&
            !send(Record::UpgradeProgress, ProgressRecord{received}.Encode()))
            return;
    }
    if (reason == UpgradeReason::Taken)
        reason = upload->Finish();
    // The header is copied first because it lives in the upload's verifier, which reset destroys.
    const FirmwareHeader header = upload->Header();
    upload.reset(); // the next upload may begin as soon as the client hears the result
    bool restart = false;
    if (reason == UpgradeReason::Taken) {
        restart = m_firmware.Apply(header);
        if (m_hooks.versionsChanged)
            m_hooks.versionsChanged(m_firmware.Versions());
    }
    // A file refused before its end: the client may still be sending.
    const bool early = received < job.size && reason != UpgradeReason::Truncated;
    if (!send(Record::UpgradeResult, CodeRecord{static_cast<int32_t>(reason), 0}.Encode()))
        return;
    if (early) {
        // Refused before the end: let the client see the result, then stop
        // reading what it still sends.
        while (socket.ReceiveSome(buffer.data(), buffer.size(), Ms(1000)) > 0) {
        }
    }
    // The restart is requested only after the result has been sent, with kNever when the device is
    // meant to stay away.
    if (restart && m_hooks.restart)
        m_hooks.restart(config.neverReturns ? kNever : config.restartSilence);
}

// Blocks this connection's thread for the whole format. Send failures are ignored, so a format
// runs to its end even after the client leaves.
void MediaDevice::ServeFormat(MediaSocket& socket, const Job& job)
{
    m_disks.Format(job.disk, Config().formatStep, [&](int code, int value) {
        socket.SendRecord(Record::FormatProgress, CodeRecord{code, value}.Encode(), kSendTimeout);
    });
}
