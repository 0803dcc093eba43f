// mkfirmware: makes a firmware file (".box" package or ".bin" image) for the
// simulated devices. See docs/firmware-format.md.
#include "sim/media/FirmwareMaker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Usage()
{
    std::fprintf(stderr,
                 "usage: mkfirmware [--bin|--box] --version TEXT --types CODE[,CODE...] [--no-restart] [--plugin]\n"
                 "                  (--payload FILE | --random SIZE[K|M] [--seed N]) OUTPUT\n"
                 "  --box (default) a package, --bin an image; the kind must match the upgrade call's type.\n"
                 "  --no-restart    the device goes on without a restart after this file.\n"
                 "  --plugin        the file replaces the browser plug-in, not the system.\n");
}

// Base 0 takes decimal, 0x hex or leading-0 octal text, and the whole text must be consumed: "12k"
// fails on the leftover character, and empty text fails because end equals text.
bool ParseNumber(const char* text, unsigned long long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

bool ParseSize(std::string text, uint64_t& size)
{
    uint64_t unit = 1;
    // K multiplies by 1024 and M by 1048576, so "4M" gives 4194304.
    if (!text.empty() && (text.back() == 'K' || text.back() == 'M')) {
        unit = text.back() == 'K' ? 1024 : 1024 * 1024;
        text.pop_back();
    }
    unsigned long long value = 0;
    // Comparing against kMaxPayload / unit before multiplying keeps the product from overflowing
    // and keeps it within kMaxPayload.
    if (!ParseNumber(text.c_str(), value) || value > FirmwareHeader::kMaxPayload / unit)
        return false;
    size = value * unit;
    return true;
}

bool ParseTypes(const std::string& text, std::vector<uint16_t>& types)
{
    size_t start = 0;
    // The test uses <=, so empty text, or a trailing comma, yields an empty piece that fails
    // ParseNumber: "0x10,32" gives 16 and 32, but "1," is rejected.
    while (start <= text.size()) {
        // When no comma is found, npos is clamped to the text's end, so the last piece runs to the
        // end.
        const size_t comma = std::min(text.find(',', start), text.size());
        unsigned long long value = 0;
        if (!ParseNumber(text.substr(start, comma - start).c_str(), value) || value > 0xffff)
            return false;
        types.push_back(static_cast<uint16_t>(value));
        start = comma + 1;
    }
    return !types.empty();
}

bool CopyPayload(const std::string& source, FirmwareHeader fields, const std::string& output, std::string& error)
{
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) {
        error = source + ": " + std::strerror(errno);
        return false;
    }
    // The file length is measured first because payloadSize goes into the fields given to
    // FirmwareMaker's constructor, before any byte is added.
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    // If ftell fails and returns -1, the size is recorded as 0, but ok below stays false, so
    // nothing is written.
    fields.payloadSize = size < 0 ? 0 : static_cast<uint64_t>(size);
    FirmwareMaker maker(std::move(fields));
    bool ok = size >= 0 && maker.Open(output);
    std::vector<uint8_t> chunk(1 << 20);
    while (ok) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), in);
        if (n == 0)
            break;
        ok = maker.Add(chunk.data(), n);
    }
    // fread returns 0 both at end of file and on a read error, so ferror tells the two apart.
    ok = ok && !std::ferror(in) && maker.Close();
    std::fclose(in);
    if (!ok)
        error = maker.Error().empty() ? source + ": read failed" : maker.Error();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    FirmwareHeader fields;
    std::string payload, output;
    uint64_t randomSize = 0;
    bool random = false;
    unsigned long long seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that takes a value matches only when another argument follows it; otherwise it
        // falls through to the usage error.
        const bool hasValue = i + 1 < argc;
        if (arg == "--box") {
            fields.kind = FirmwareHeader::Kind::Package;
        } else if (arg == "--bin") {
            fields.kind = FirmwareHeader::Kind::Image;
        } else if (arg == "--no-restart") {
            fields.flags |= FirmwareHeader::kFlagNoRestart;
        } else if (arg == "--plugin") {
            fields.target = FirmwareHeader::Target::Plugin;
        } else if (arg == "--version" && hasValue) {
            fields.version = argv[++i];
        } else if (arg == "--types" && hasValue) {
            if (!ParseTypes(argv[++i], fields.deviceTypes))
                return Usage(), 2;
        } else if (arg == "--payload" && hasValue) {
            payload = argv[++i];
        } else if (arg == "--random" && hasValue) {
            random = ParseSize(argv[++i], randomSize);
            if (!random)
                return Usage(), 2;
        } else if (arg == "--seed" && hasValue) {
            // The seed must fit in 32 bits because WriteGenerated takes a uint32_t.
            if (!ParseNumber(argv[++i], seed) || seed > 0xffffffffu)
                return Usage(), 2;
        } else if (arg.rfind("--", 0) != 0 && output.empty()) {
            output = arg;
        } else {
            return Usage(), 2;
        }
    }
    // Exactly one of --payload and --random is required, and the equality is true when both are
    // given or neither is.
    if (output.empty() || payload.empty() == !random)
        return Usage(), 2;
    std::string error;
    const bool ok = random
                        ? FirmwareMaker::WriteGenerated(output, fields, randomSize, static_cast<uint32_t>(seed), error)
                        : CopyPayload(payload, fields, output, error);
    if (!ok) {
        std::fprintf(stderr, "mkfirmware: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
