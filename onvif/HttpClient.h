#pragma once

#include "net/NetConfinement.h"
#include "onvif/OnvifError.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct HttpResponse {
    long status = 0; // HTTP status; 0 when no answer came
    std::string body;
    std::vector<std::string> wwwAuthenticate; // every WWW-Authenticate value
    std::string contentType;
    long long date = -1;   // the Date header in seconds since 1970 (the device's clock); -1 without one
    OnvifStatus transport; // Unreachable / TimedOut / NotUnderstood (too big) when the exchange failed
};

// HTTP/1.1 POSTs to one device over libcurl, keeping the connection alive
// between calls. Every connect is checked against the confinement rule
// (QUELLMARK_CONFINE, read when the client is made); redirects are not
// followed; a reply body over `maxBody` is cut off and reported. Blocking;
// one thread at a time per object.
class HttpClient {
public:
    // Called during uploads with bytes sent and bytes to send.
    using Progress = std::function<void(std::size_t sent, std::size_t total)>;

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    void SetTimeouts(long connectMs, long totalMs);
    void SetMaxBody(std::size_t bytes) { m_maxBody = bytes; }

    HttpResponse Post(const std::string& url, std::string_view body, const std::string& contentType,
                      const std::vector<std::string>& headers, const Progress& progress = {});

private:
    void* m_curl;
    NetConfinement m_confinement;
    long m_connectMs = 5000;
    long m_totalMs = 15000;
    std::size_t m_maxBody;
};
