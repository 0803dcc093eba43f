#pragma once

#include <QString>

#include <cstddef>

// Copies text into a fixed buffer: at most size - 1 bytes, never ending inside
// a UTF-8 sequence, then a terminator; the rest of the buffer is zero-filled.
// The source is read up to its first NUL or sourceSize bytes, whichever comes
// first, so an unterminated source array is never overrun.
void CopyTextCut(char* target, std::size_t targetSize, const char* source, std::size_t sourceSize);

template <std::size_t N> void CopyTextCut(char (&target)[N], const char* source, std::size_t sourceSize)
{
    CopyTextCut(target, N, source, sourceSize);
}

// Length of the text in a fixed buffer that may lack its terminator.
std::size_t BoundedLength(const char* text, std::size_t size);

// The UTF-8 text of a fixed buffer that may lack its terminator.
template <std::size_t N> QString TextOf(const char (&text)[N])
{
    return QString::fromUtf8(text, static_cast<qsizetype>(BoundedLength(text, N)));
}
