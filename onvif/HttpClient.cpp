/*
 * Runs blocking HTTP POSTs through one reused libcurl easy handle. Post sets every option again on
 * each call. It shares a per-call Exchange record with four callbacks: OnUpload feeds the body and
 * reports progress, OnHeader and OnBody fill the HttpResponse, and OnOpenSocket checks each
 * connect address. After curl returns, the flags those callbacks set become the response's
 * transport status, taking precedence over curl's own error code.
 */
#include "onvif/HttpClient.h"

#include "onvif/XmlReader.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Lives on Post's stack and reaches the callbacks through curl's user pointers, so it is valid
// only during curl_easy_perform. The two flags record why a callback aborted the transfer.
struct Exchange {
    const NetConfinement* confinement;
    HttpResponse* response;
    std::size_t maxBody;
    std::string_view upload;
    std::size_t uploaded = 0;
    const HttpClient::Progress* progress;
    bool tooBig = false;
    bool confined = false;
};

void GlobalInit()
{
    // curl_global_init must run once before any handle is made and must not race, so call_once
    // guards it even when clients are built on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // Returning less than was offered makes curl abort with a write error. Example: with maxBody
    // 100 and 90 bytes held, a 20-byte chunk makes 110 and exceeds the limit, so the body stops at
    // 90 bytes.
    if (exchange->response->body.size() + bytes > exchange->maxBody) {
        exchange->tooBig = true;
        return 0;
    }
    exchange->response->body.append(data, bytes);
    return bytes;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    // Header lines arrive with their CR LF, and so does the blank line that ends the headers. Once
    // stripped, that line is empty and leaves at the colon check.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) { // a new response (after 100 Continue): forget the last one's headers
        exchange->response->wwwAuthenticate.clear();
        return bytes;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return bytes;
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    // Names are compared lower-cased. Every WWW-Authenticate value is kept in order, while a
    // repeated Content-Type or Date overwrites the earlier one. curl_getdate yields -1 for an
    // unreadable date, which is the same as the value for no header.
    if (name == "www-authenticate")
        exchange->response->wwwAuthenticate.emplace_back(value);
    else if (name == "content-type")
        exchange->response->contentType = value;
    else if (name == "date")
        exchange->response->date = static_cast<long long>(curl_getdate(std::string(value).c_str(), nullptr));
    return bytes;
}

std::size_t OnUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    // Gives curl at most the room it offers. Once the whole body is out, this returns 0, which
    // ends the upload.
    const std::size_t bytes = std::min(size * count, exchange->upload.size() - exchange->uploaded);
    std::memcpy(buffer, exchange->upload.data() + exchange->uploaded, bytes);
    exchange->uploaded += bytes;
    if (*exchange->progress)
        (*exchange->progress)(exchange->uploaded, exchange->upload.size());
    return bytes;
}

// Every socket curl opens passes the confinement rule first.
curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address)
{
    auto* exchange = static_cast<Exchange*>(user);
    bool allowed = !exchange->confinement->IsConfined();
    // IPv4 addresses go through the per-address rule, which replaces the default. Other address
    // families pass only when no confinement is active.
    if (address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        allowed = exchange->confinement->AllowsDestination(ntohl(in->sin_addr.s_addr));
    }
    if (!allowed) {
        exchange->confined = true;
        // CURL_SOCKET_BAD fails this connect. The flag lets Post report the refusal instead of
        // curl's generic connection error.
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

} // namespace

HttpClient::HttpClient() : m_confinement(NetConfinement::FromEnvironment()), m_maxBody(XmlReader::kMaxBytes)
{
    GlobalInit();
    m_curl = curl_easy_init();
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

void HttpClient::SetTimeouts(long connectMs, long totalMs)
{
    m_connectMs = connectMs;
    m_totalMs = totalMs;
}

HttpResponse HttpClient::Post(const std::string& url, std::string_view body, const std::string& contentType,
                              const std::vector<std::string>& headers, const Progress& progress)
{
    HttpResponse response;
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        response.transport = OnvifStatus::Fail(OnvifError::Unreachable, "HTTP client could not start");
        return response;
    }
    Exchange exchange{&m_confinement, &response, m_maxBody, body, 0, &progress};
    curl_slist* list = curl_slist_append(nullptr, ("Content-Type: " + contentType).c_str());
    list = curl_slist_append(list, "Expect:"); // no 100-continue round trip
    for (const std::string& header : headers)
        list = curl_slist_append(list, header.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only HTTP and HTTPS are allowed, and redirects are not followed. Proxies are turned off for
    // every host, so the address OnOpenSocket checks is the device's own. NOSIGNAL keeps curl from
    // using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_totalMs);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);

    const CURLcode result = curl_easy_perform(curl);
    // The header list must stay alive until the transfer ends, so it is freed only after
    // curl_easy_perform returns.
    curl_slist_free_all(list);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    // Both kinds of callback abort also make curl return an error, so the flags are tested before
    // the result code. A successful exchange keeps the default transport status.
    if (exchange.tooBig) {
        response.transport = OnvifStatus::Fail(OnvifError::NotUnderstood, "reply larger than 2 MiB");
    } else if (exchange.confined) {
        response.transport = OnvifStatus::Fail(OnvifError::Unreachable, "address not allowed by QUELLMARK_CONFINE");
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        response.transport = OnvifStatus::Fail(OnvifError::TimedOut);
    } else if (result != CURLE_OK) {
        response.transport = OnvifStatus::Fail(OnvifError::Unreachable, curl_easy_strerror(result));
    }
    return response;
}
