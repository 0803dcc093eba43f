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

// Any contiguous bytes that know their data and size (QByteArray, std::string).
template <std::size_t N, typename Bytes>
auto CopyTextCut(char (&target)[N], const Bytes& bytes) -> decltype(bytes.data(), bytes.size(), void())
{
    CopyTextCut(target, N, bytes.data(), static_cast<std::size_t>(bytes.size()));
}

// Credentials are never cut: a text longer than its field is refused before
// anything is sent. The longest each protocol carries, in UTF-8 bytes: the
// password field of the network configuration block holds 64 bytes with its
// terminator, and the login hello carries a user name of 31 bytes at most.
// A login password has no field of its own; it follows the block's rule, so
// that one password works for both.
inline constexpr std::size_t kMaxPasswordBytes = 63;
inline constexpr std::size_t kMaxUserNameBytes = 31;

// True when the text fits a field of that many bytes with its terminator.
constexpr bool FitsField(std::string_view text, std::size_t fieldSize)
{
    return text.size() < fieldSize;
}

// Length of the text in a fixed buffer that may lack its terminator.
std::size_t BoundedLength(const char* text, std::size_t size);
