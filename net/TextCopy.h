#pragma once

#include <cstddef>
#include <string_view>

// The one way text goes into a fixed-size field, in the application, both
// device libraries and the simulator alike.
// Copies text into a fixed buffer: at most size - 1 bytes, never ending inside
// a UTF-8 sequence, then a terminator; the rest of the buffer is zero-filled.
// The source is read up to its first NUL or sourceSize bytes, whichever comes
// first, so an unterminated source array is never overrun.
void CopyTextCut(char* target, std::size_t targetSize, const char* source, std::size_t sourceSize);

template <std::size_t N> void CopyTextCut(char (&target)[N], const char* source, std::size_t sourceSize)
{
    CopyTextCut(target, N, source, sourceSize);
}

template <std::size_t N> void CopyTextCut(char (&target)[N], std::string_view text)
{
    CopyTextCut(target, N, text.data(), text.size());
}

// Length of the text in a fixed buffer that may lack its terminator.
std::size_t BoundedLength(const char* text, std::size_t size);
