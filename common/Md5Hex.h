#pragma once

#include <cstddef>

// 32 lower-case hex digits and a terminating zero into out; 32 on success,
// -1 for missing input, length below 1 or an output below 33 bytes. A file
// of its own, so that what needs the digest (the template loader and its
// fuzz target) does not pull in the network helpers.
int Md5Hex(char* out, std::size_t outSize, const void* bytes, long long length);
