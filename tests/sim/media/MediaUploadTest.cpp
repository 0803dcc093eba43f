// A firmware upload as a device serves it, driven byte by byte over a socket
// pair: the progress reports, the final one at the whole size, and the
// result for a client that stops early or goes quiet.
#include "sim/media/FirmwareMaker.h"
#include "sim/media/MediaDevice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

using namespace MediaProtocol;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kTypeCode = 208;

std::vector<uint8_t> Firmware(size_t payloadSize)
{
    FirmwareHeader fields;
    fields.kind = FirmwareHeader::Kind::Image;
    fields.flags = FirmwareHeader::kFlagNoRestart;
    fields.version = "V2.0.0";
    fields.deviceTypes = {kTypeCode};
    std::vector<uint8_t> payload(payloadSize);
    uint32_t state = 1;
    FirmwareMaker::Generate(payload.data(), payload.size(), state);
    return FirmwareMaker::Build(fields, payload);
}

// One device and one upload connection to it, served on a thread of its own.
class UploadConnection {
public:
    UploadConnection(uint64_t announced, MediaDeviceConfig config = {})
        : m_device(kTypeCode, FirmwareVersions{"V1.0.0", "P1.0.0"}, {}, {}, config, {}),
          m_session(m_device.OpenContext())
    {
        std::vector<uint8_t> body;
        const auto status = m_device.Handle(*m_session, static_cast<uint16_t>(Msg::UpgradeOpen),
                                            UpgradeOpenRequest{1, announced}.Encode(), body);
        EXPECT_EQ(status, SessionProtocol::Status::Ok);
        const auto ticket = MediaTicket::Decode(body.data(), body.size());
        EXPECT_TRUE(ticket);
        int fds[2] = {-1, -1};
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        m_client = MediaSocket(fds[0]);
        m_server = std::thread([this, fd = fds[1]] { m_device.Serve(MediaSocket(fd)); });
        const auto attach = MediaAttach{Purpose::Upgrade, ticket ? ticket->ticket : MediaTicketBytes{}}.Encode();
        EXPECT_TRUE(m_client.Send(attach.data(), attach.size(), 5s));
    }
    ~UploadConnection()
    {
        m_client.Shutdown();
        m_server.join();
    }

    bool Send(const std::vector<uint8_t>& file, size_t from, size_t to)
    {
        return m_client.Send(file.data() + from, to - from, 5s);
    }
    void StopSending() { shutdown(m_client.Fd(), SHUT_WR); }

    // Reads records up to the result: the progress reports and the reason.
    std::optional<int32_t> Result(std::vector<uint64_t>& progress)
    {
        for (;;) {
            Record type{};
            std::vector<uint8_t> payload;
            if (m_client.ReceiveRecord(type, payload, 20s) != MediaSocket::ReadResult::Record)
                return std::nullopt;
            if (type == Record::UpgradeProgress)
                progress.push_back(ProgressRecord::Decode(payload).value_or(ProgressRecord{}).bytes);
            if (type == Record::UpgradeResult)
                return CodeRecord::Decode(payload).value_or(CodeRecord{-1, 0}).code;
        }
    }

    MediaDevice& Device() { return m_device; }

private:
    MediaDevice m_device;
    std::unique_ptr<SessionExtension::Context> m_session;
    MediaSocket m_client;
    std::thread m_server;
};

} // namespace

// Reports come whenever the bytes taken pass a multiple of the step
// (max(64 KiB, 1 %)); the last one carries the whole size, then the result.
TEST(MediaUpload, ProgressPassesEveryStepAndEndsAtTheWholeSize)
{
    const auto file = Firmware(1000 * 1000 + 17);
    const uint64_t step = std::max<uint64_t>(64 * 1024, file.size() / 100);
    UploadConnection upload(file.size());
    for (size_t sent = 0; sent < file.size();) {
        const size_t next = std::min(file.size(), sent + 24 * 1024);
        ASSERT_TRUE(upload.Send(file, sent, next));
        sent = next;
    }
    std::vector<uint64_t> progress;
    EXPECT_EQ(upload.Result(progress), static_cast<int32_t>(UpgradeReason::Taken));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), file.size());
    uint64_t before = 0;
    for (uint64_t bytes : progress) {
        EXPECT_TRUE(bytes / step > before / step || bytes == file.size()) << bytes;
        before = bytes;
    }
    EXPECT_EQ(upload.Device().Firmware().Versions().kernel, "V2.0.0");
}

// Fewer bytes than announced: the device says so (reason 5) whether the
// client ends its side early or just stops sending, and changes nothing.
TEST(MediaUpload, ClientThatStopsEarlyOrGoesQuietGetsReasonFive)
{
    const auto file = Firmware(200 * 1000);
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "stops");
        MediaDeviceConfig config;
        config.uploadIdle = 200ms;
        UploadConnection upload(file.size(), config);
        ASSERT_TRUE(upload.Send(file, 0, file.size() / 2));
        if (!quiet)
            upload.StopSending();
        std::vector<uint64_t> progress;
        EXPECT_EQ(upload.Result(progress), static_cast<int32_t>(UpgradeReason::Truncated));
        EXPECT_EQ(upload.Device().Firmware().Versions().kernel, "V1.0.0");
    }
}
