#include "net/TextCopy.h"

#include <cstring>

namespace {

bool IsContinuationByte(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest prefix of at most limit bytes that does not cut a UTF-8
// sequence in two. Bytes that are not UTF-8 at all are cut where they fall.
std::size_t CutPoint(const char* text, std::size_t length, std::size_t limit)
{
    if (length <= limit)
        return length;
    std::size_t cut = limit;
    std::size_t back = 0;
    while (cut > 0 && back < 3 && IsContinuationByte(text[cut])) {
        --cut;
        ++back;
    }
    const auto lead = static_cast<unsigned char>(text[cut]);
    if (back > 0 && lead < 0xC0) // no lead byte before the continuation bytes
        return limit;
    return cut;
}

} // namespace

std::size_t BoundedLength(const char* text, std::size_t size)
{
    return text ? strnlen(text, size) : 0;
}

void CopyTextCut(char* target, std::size_t targetSize, const char* source, std::size_t sourceSize)
{
    if (!target || targetSize == 0)
        return;
    const std::size_t length = CutPoint(source, BoundedLength(source, sourceSize), targetSize - 1);
    if (length > 0)
        std::memcpy(target, source, length);
    std::memset(target + length, 0, targetSize - length);
}
