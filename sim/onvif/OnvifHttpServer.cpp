/*
 * Serves one simulated camera over HTTP with libmicrohttpd, which runs its own polling thread and
 * calls back into this file. Accept filters each new connection by the policy, then Answer is
 * called several times per request: once to set up an Exchange, once per body chunk, and once more
 * to reply. SOAP bodies are collected whole and handed to the camera; firmware upload bodies are
 * streamed chunk by chunk into a FirmwareStore upload and never buffered. Completed frees the
 * Exchange whatever way the request ends. Both callbacks receive the server itself as their
 * context, so the server must outlive its daemon.
 */
#include "sim/onvif/OnvifHttpServer.h"

#include "sim/onvif/OnvifCamera.h"
#include "sim/onvif/SoapRequest.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

namespace {

constexpr unsigned kConnectionLimit = 32;
constexpr unsigned kConnectionTimeoutSeconds = 15;

// What one request collects while its body arrives.
struct Exchange {
    std::string body;
    bool tooLarge = false;
    bool upload = false;
    int refusal = 0; // status decided before the body ended
    std::unique_ptr<FirmwareStore::Upload> firmware;
    bool firmwareFailed = false;
};

// An HTTP date (RFC 9110 IMF-fixdate) of Unix seconds.
std::string HttpDate(std::int64_t seconds)
{
    // Formats the fixed English layout, so 0 seconds gives "Thu, 01 Jan 1970 00:00:00 GMT".
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

MHD_Result Send(MHD_Connection* connection, const OnvifHttpReply& reply)
{
    // MUST_COPY makes the library keep its own copy, so the reply may be destroyed once this
    // returns.
    MHD_Response* response =
        MHD_create_response_from_buffer(reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    if (!reply.contentType.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const std::string& challenge : reply.challenges)
        MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, challenge.c_str());
    // Given, it replaces the server's own Date header (the host's clock).
    if (reply.clock != 0)
        MHD_add_response_header(response, MHD_HTTP_HEADER_DATE, HttpDate(reply.clock).c_str());
    const MHD_Result result = MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // Queuing holds its own reference, so dropping ours here does not cancel the send.
    MHD_destroy_response(response);
    return result;
}

MHD_Result SendStatus(MHD_Connection* connection, int status)
{
    return Send(connection, {status, {}, "text/plain", {}});
}

void Feed(Exchange& exchange, const char* data, std::size_t size)
{
    if (exchange.upload) {
        // After the first refused chunk the upload is marked failed and later chunks are dropped;
        // with no upload object at all, because the request was already refused, the chunks are
        // just read and discarded.
        if (exchange.firmware && !exchange.firmwareFailed &&
            exchange.firmware->Feed(reinterpret_cast<const std::uint8_t*>(data), size) != FirmwareStore::Reason::Taken)
            exchange.firmwareFailed = true;
        return;
    }
    // An oversized body is still read to its end, so the 413 goes out once the body is complete;
    // later chunks that happen to fit may be appended, but tooLarge stays set.
    if (exchange.body.size() + size > SoapRequest::kMaxSize)
        exchange.tooLarge = true;
    else
        exchange.body.append(data, size);
}

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                  const char* data, std::size_t* size, void** state)
{
    auto* server = static_cast<OnvifHttpServer*>(cls);
    // The silent check is repeated here because a reboot can start after the connection was
    // accepted; returning MHD_NO closes the connection with no reply.
    if (server->Rules().silent())
        return MHD_NO; // a rebooting camera drops what it has
    OnvifCamera& camera = server->Camera();
    auto* exchange = static_cast<Exchange*>(*state);
    // The first call carries only headers and must return without a reply; the upload decision and
    // any early refusal are stored so later calls can act on them.
    if (!exchange) {
        exchange = new Exchange;
        *state = exchange;
        exchange->upload = OnvifCamera::IsUploadPath(url);
        if (exchange->upload) {
            if (std::string(method) != "POST")
                exchange->refusal = 405;
            else
                exchange->firmware = camera.BeginUpload(url, &exchange->refusal);
        }
        return MHD_YES;
    }
    // A chunk is consumed by setting *size to zero, which tells the library to deliver the next
    // one.
    if (*size > 0) {
        Feed(*exchange, data, *size);
        *size = 0;
        return MHD_YES;
    }
    // A call with no data marks the end of the body, so only now is a reply sent.
    if (exchange->upload) {
        if (exchange->refusal)
            return SendStatus(connection, exchange->refusal);
        return SendStatus(connection, camera.FinishUpload(*exchange->firmware, !exchange->firmwareFailed));
    }
    if (exchange->tooLarge)
        return SendStatus(connection, MHD_HTTP_CONTENT_TOO_LARGE);
    const char* authorization = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
    return Send(connection, camera.Handle({method, url, authorization ? authorization : "", exchange->body}));
}

void Completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    delete static_cast<Exchange*>(*state);
    *state = nullptr;
}

MHD_Result Accept(void* cls, const sockaddr* address, socklen_t length)
{
    auto* server = static_cast<OnvifHttpServer*>(cls);
    if (length < static_cast<socklen_t>(sizeof(sockaddr_in)) || address->sa_family != AF_INET)
        return MHD_NO;
    const std::uint32_t peer = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    return server->Rules().allows(peer) && !server->Rules().silent() ? MHD_YES : MHD_NO;
}

} // namespace

OnvifHttpServer::OnvifHttpServer(OnvifCamera& camera, Policy policy) : m_camera(camera), m_policy(std::move(policy))
{
}

OnvifHttpServer::~OnvifHttpServer()
{
    Stop();
}

bool OnvifHttpServer::Start(int listeningSocket)
{
    // Stopping first lets Start replace a running daemon instead of leaking it.
    Stop();
    // Port 0 is given because the daemon listens on the provided socket.
    m_daemon = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, 0, Accept, this, Answer, this,
                                MHD_OPTION_LISTEN_SOCKET, listeningSocket, MHD_OPTION_CONNECTION_LIMIT,
                                kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds,
                                MHD_OPTION_NOTIFY_COMPLETED, Completed, nullptr, MHD_OPTION_END);
    // The server owns the socket even on failure, so it is closed here and the caller must not
    // reuse it.
    if (!m_daemon)
        close(listeningSocket);
    return m_daemon != nullptr;
}

void OnvifHttpServer::Stop()
{
    // Stopping the daemon ends its thread, so no callback can run once this returns; clearing the
    // pointer makes a second call harmless.
    if (m_daemon)
        MHD_stop_daemon(m_daemon);
    m_daemon = nullptr;
}
