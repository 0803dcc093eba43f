// libFuzzer target: the firmware header parser and the streaming verifier
// must refuse any input cleanly; an accepted header encodes back to the
// same bytes.
#include "devlink/media/FirmwareHeader.h"
#include "devlink/media/FirmwareVerifier.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FirmwareHeader header;
    if (FirmwareHeader::Parse(data, size, header) == FirmwareHeader::Error::None) {
        std::array<uint8_t, FirmwareHeader::kSize> again{};
        if (header.Encode(again) != FirmwareHeader::Error::None || std::memcmp(again.data(), data, again.size()) != 0)
            std::abort();
    }
    // The same bytes as a stream in uneven chunks.
    FirmwareVerifier verifier;
    size_t offset = 0;
    for (size_t step = 1; offset < size; step = step * 3 % 97 + 1) {
        const size_t n = std::min(step, size - offset);
        verifier.Feed(data + offset, n);
        offset += n;
    }
    verifier.Finish();
    return 0;
}
