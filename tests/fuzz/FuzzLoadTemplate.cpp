// Fuzz target of the template loader (libFuzzer). The first input byte says
// what the rest is: with its low bit clear, a JSON text that is given its own
// correct digest, so the parser and the section readers see every input;
// with it set, the whole file as it is, digest included.
//
// Whatever loads must save and load again to the same record.
#include "batch/TemplateFile.h"
#include "common/Md5Hex.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An in-memory file reached by path, so each input costs no disk write.
struct MemoryFile {
    MemoryFile() : fd(memfd_create("template", 0))
    {
        if (fd < 0)
            std::abort();
        path = QStringLiteral("/proc/self/fd/%1").arg(fd);
    }
    void Replace(const std::string& bytes) const
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
            std::abort();
    }
    int fd;
    QString path;
};

void Zero(tTempletParam& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
}

std::string FileBytes(const std::uint8_t* data, std::size_t size)
{
    const char* body = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;
    if (data[0] & 1)
        return std::string(body, length);
    char digest[kTemplateDigestLength + 1] = {};
    if (length > 0)
        Md5Hex(digest, sizeof digest, body, static_cast<long long>(length));
    return std::string(digest, kTemplateDigestLength) + std::string(body, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const MemoryFile file;
    if (size == 0)
        return 0;
    file.Replace(FileBytes(data, size));
    tTempletParam loaded;
    Zero(loaded);
    if (!LoadTemplate(file.path, loaded))
        return 0;
    std::string text;
    tTempletParam again;
    Zero(again);
    if (!TemplateToJson(loaded, text) || !JsonToTemplate(text, again) ||
        std::memcmp(&loaded, &again, sizeof loaded) != 0)
        std::abort();
    return 0;
}
