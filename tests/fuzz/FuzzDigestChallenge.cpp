// libFuzzer target: WWW-Authenticate values a device sends with 401 (one
// per line), parsed, the best digest challenge taken and answered.
#include "onvif/HttpDigestAuth.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> values(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            values.emplace_back();
        else
            values.back() += static_cast<char>(data[i]);
    }
    HttpDigestAuth digest;
    if (digest.Accept(HttpDigestAuth::ParseChallenges(values)))
        digest.Authorization("POST", "/onvif/device_service", "admin", "password", "0a4f113b");
    return 0;
}
