/*
 * Plays a device's RTSP video on a worker thread. Start checks the address against the confinement
 * rule and launches Run, which repeats PlayOnce and turns each outcome into a state for the hook.
 * PlayOnce opens the stream with FFmpeg over TCP, falling back to UDP. It decodes H.264 or H.265
 * from the first key frame and hands each picture to the window. The stop flag and last-activity
 * time are shared with FFmpeg's interrupt callback.
 */
#include "onvif/OnvifLiveVideo.h"

#include "video/VideoDecoder.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <openssl/crypto.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs once per process however many players start: FFmpeg logs only fatal errors, and its network
// layer is set up before the first open.
void QuietLibraries()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_FATAL);
        avformat_network_init();
    });
}

// Escapes every character except unreserved URL characters, so a login containing ':' or '@'
// cannot split the address; "a@b" becomes "a%40b".
std::string PercentEncoded(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// The host of an rtsp:// address ("rtsp://[user@]host[:port]/path").
bool HostOf(const std::string& uri, std::string* host)
{
    constexpr std::string_view kScheme = "rtsp://";
    if (uri.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    std::string rest = uri.substr(kScheme.size());
    rest = rest.substr(0, rest.find('/'));
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    *host = rest.substr(0, rest.find(':'));
    return !host->empty();
}

// Every address of the host passes the confinement rule.
bool Allowed(const NetConfinement& confinement, const std::string& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
        return false;
    // An empty lookup result is refused. Every IPv4 address must pass AllowsDestination, in host
    // byte order. Any other family is allowed only when no confinement is active.
    bool allowed = found != nullptr;
    for (addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            allowed &=
                confinement.AllowsDestination(ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
        else
            allowed &= !confinement.IsConfined();
    }
    freeaddrinfo(found);
    return allowed;
}

bool IsLoginRefused(int error)
{
    return error == AVERROR_HTTP_UNAUTHORIZED || error == AVERROR_HTTP_FORBIDDEN || error == AVERROR(EACCES) ||
           error == AVERROR(EPERM);
}

struct Watch {
    const std::atomic<bool>* stop;
    const std::atomic<std::int64_t>* lastActivityMs;
    std::int64_t limitMs;
};

// FFmpeg polls this during blocking I/O and aborts the call on a nonzero result. It fires on Stop,
// or when no activity has been stamped for more than limitMs.
int Interrupt(void* opaque)
{
    const auto* watch = static_cast<const Watch*>(opaque);
    return watch->stop->load() || NowMs() - watch->lastActivityMs->load() > watch->limitMs;
}

} // namespace

const char* OnvifLiveVideo::StateWords(State state)
{
    switch (state) {
    case State::Idle:
        return "not started";
    case State::Connecting:
        return "connecting";
    case State::Playing:
        return "playing";
    case State::Reconnecting:
        return "stream stalled, connecting again";
    case State::LoginFailed:
        return "wrong user name or password";
    case State::Unreachable:
        return "device unreachable";
    case State::Failed:
        return "stream not understood";
    case State::Stopped:
        return "stopped";
    }
    return "";
}

OnvifLiveVideo::OnvifLiveVideo(std::string streamUri, std::string username, std::string password, Options options,
                               StateHook hook)
    : m_uri(std::move(streamUri)), m_username(std::move(username)), m_password(std::move(password)), m_options(options),
      m_hook(std::move(hook)), m_confinement(NetConfinement::FromEnvironment())
{
}

OnvifLiveVideo::~OnvifLiveVideo()
{
    Stop();
    // The password is overwritten before the string's memory is released, after Stop has ended the
    // thread that reads it.
    OPENSSL_cleanse(m_password.data(), m_password.size());
}

bool OnvifLiveVideo::Start(const DevLinkVideoWindow& window)
{
    // Returns false while a thread is still joinable, even one that has already finished, so Stop
    // must come before a second Start.
    if (m_thread.joinable())
        return false;
    std::string host;
    if (!HostOf(m_uri, &host) || !Allowed(m_confinement, host)) {
        SetState(State::Unreachable, "address not allowed or not an rtsp:// address");
        return false;
    }
    QuietLibraries();
    m_window = window;
    // The flag is cleared before the thread starts, so a Start after Stop does not end at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void OnvifLiveVideo::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void OnvifLiveVideo::SetPresentSize(int width, int height)
{
    m_boxWidth = std::max(0, width);
    m_boxHeight = std::max(0, height);
}

void OnvifLiveVideo::SetState(State state, const std::string& reason)
{
    m_state = state;
    if (m_hook)
        m_hook(state, reason);
}

std::string OnvifLiveVideo::AddressWithLogin() const
{
    if (m_username.empty())
        return m_uri;
    constexpr std::size_t kSchemeLength = 7; // "rtsp://"
    std::string uri = m_uri;
    const std::size_t slash = uri.find('/', kSchemeLength);
    const std::size_t at = uri.rfind('@', slash);
    if (at != std::string::npos && at > kSchemeLength) // the device put its own login in: ours replaces it
        uri.erase(kSchemeLength, at + 1 - kSchemeLength);
    return uri.insert(kSchemeLength, PercentEncoded(m_username) + ":" + PercentEncoded(m_password) + "@");
}

void OnvifLiveVideo::Run()
{
    SetState(State::Connecting);
    int reconnects = 0;
    while (!m_stop) {
        bool played = false;
        Outcome outcome = PlayOnce(true, &played);
        // The UDP attempt's outcome replaces the TCP one, so a login refused over UDP still ends
        // playback.
        if (outcome == Outcome::Unreachable || outcome == Outcome::Failed)
            outcome = PlayOnce(false, &played); // some devices serve RTP over UDP only
        if (played)
            reconnects = 0;
        switch (outcome) {
        case Outcome::Stopped:
            SetState(State::Stopped);
            return;
        case Outcome::LoginFailed:
            SetState(State::LoginFailed);
            return;
        case Outcome::Unreachable:
        case Outcome::Failed:
        case Outcome::Stalled:
            // The count resets whenever a picture was shown, so only failures in a row count. With
            // reconnects = 3, the fourth failure in a row ends with Failed or Unreachable.
            if (reconnects++ >= m_options.reconnects) {
                SetState(outcome == Outcome::Failed ? State::Failed : State::Unreachable);
                return;
            }
            SetState(State::Reconnecting);
            // The delay is slept in 50 ms steps, so Stop is noticed within about 50 ms.
            for (auto waited = std::chrono::milliseconds(0); waited < m_options.reconnectDelay && !m_stop;
                 waited += std::chrono::milliseconds(50))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            break;
        }
    }
    SetState(State::Stopped);
}

OnvifLiveVideo::Outcome OnvifLiveVideo::PlayOnce(bool tcp, bool* played)
{
    AVFormatContext* input = avformat_alloc_context();
    if (!input)
        return Outcome::Failed;
    // Opening runs under openTimeout; once a stream is decoding, the same watch switches to
    // stallTimeout.
    Watch watch{&m_stop, &m_lastActivityMs, m_options.openTimeout.count()};
    input->interrupt_callback = {Interrupt, &watch};
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "rtsp_transport", tcp ? "tcp" : "udp", 0);
    av_dict_set(&settings, "allowed_media_types", "video", 0);
    // Activity is stamped before opening, so the timeout counts from this attempt and not from the
    // last packet of an earlier one.
    m_lastActivityMs = NowMs();
    std::string address = AddressWithLogin();
    int error = avformat_open_input(&input, address.c_str(), nullptr, &settings);
    // The address holds the password, so it is wiped as soon as FFmpeg has used it.
    OPENSSL_cleanse(address.data(), address.size());
    av_dict_free(&settings);
    if (error < 0) {
        if (m_stop)
            return Outcome::Stopped;
        // Any other open error, including a timeout, counts as unreachable, which lets Run retry
        // over UDP.
        return IsLoginRefused(error) ? Outcome::LoginFailed : Outcome::Unreachable;
    }
    Outcome outcome = Outcome::Failed;
    const int stream = avformat_find_stream_info(input, nullptr) < 0
                           ? -1
                           : av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* codec = stream >= 0 ? input->streams[stream]->codecpar : nullptr;
    VideoDecoder decoder;
    std::string why;
    // Only H.264 and H.265 are played. Any other codec, or a decoder that fails to open, leaves
    // the outcome Failed.
    if (codec && (codec->codec_id == AV_CODEC_ID_H264 || codec->codec_id == AV_CODEC_ID_HEVC) &&
        decoder.Open(why,
                     codec->codec_id == AV_CODEC_ID_HEVC ? VideoDecoder::Codec::H265 : VideoDecoder::Codec::H264)) {
        m_tcp = tcp;
        // Parameter sets given out of band (SDP) go first.
        if (codec->extradata_size > 0)
            decoder.DecodeOnly(codec->extradata, static_cast<std::size_t>(codec->extradata_size));
        watch.limitMs = m_options.stallTimeout.count();
        AVPacket* packet = av_packet_alloc();
        BgraPicture picture;
        // Once decoding has begun, any end of the read loop (end of stream, read error or the
        // stall interrupt) is Stalled, which Run retries.
        outcome = Outcome::Stalled;
        // Nothing is decoded before the first key frame: what comes before it
        // would only paint a grey smear.
        bool keySeen = false;
        while (packet && av_read_frame(input, packet) >= 0) {
            m_lastActivityMs = NowMs();
            keySeen |= packet->stream_index == stream && (packet->flags & AV_PKT_FLAG_KEY);
            if (packet->stream_index == stream && keySeen &&
                decoder.Decode(packet->data, static_cast<std::size_t>(packet->size), picture, m_boxWidth,
                               m_boxHeight) == VideoDecoder::Result::Picture &&
                !m_stop) {
                if (!*played)
                    SetState(State::Playing);
                *played = true;
                // A picture decoded after Stop was raised is not presented.
                m_window.present(m_window.context, picture.pixels.data(), picture.width, picture.height,
                                 picture.stride);
            }
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&input);
    // A stop during playback overrides the outcome, so Run ends without retrying.
    return m_stop ? Outcome::Stopped : outcome;
}
