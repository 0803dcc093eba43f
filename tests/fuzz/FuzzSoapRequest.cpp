// libFuzzer target: the SOAP request parser of the simulated ONVIF cameras
// (bytes from the network). Whatever it takes must answer the questions the
// camera asks without crashing; what it refuses must come with a reason.
#include "sim/onvif/HttpDigest.h"
#include "sim/onvif/SoapRequest.h"
#include "sim/onvif/WsSecurity.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SoapRequest request;
    std::string error;
    if (!request.Parse(text, &error)) {
        if (error.empty())
            std::abort();
    } else {
        (void)SoapRequest::Text(request.Body(), "ImagingSettings/Brightness");
        std::int64_t created = 0;
        (void)WsSecurity::ParseUtc(request.Token().created, &created);
    }
    // The same bytes as an HTTP Authorization header.
    (void)HttpDigest::Fields(text);
    return 0;
}
