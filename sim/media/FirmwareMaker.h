// Writes firmware files (".box" packages, ".bin" images): the header with
// its digest, then the payload. The payload streams through, so files of
// any size are made in constant memory; the header is written last, once
// the digest is known.
#pragma once

#include "devlink/media/FirmwareHeader.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FirmwareMaker {
public:
    // fields.payloadSize must be the size of the payload to come; the
    // digest is computed here.
    explicit FirmwareMaker(FirmwareHeader fields);
    ~FirmwareMaker();
    FirmwareMaker(const FirmwareMaker&) = delete;
    FirmwareMaker& operator=(const FirmwareMaker&) = delete;

    // False with Error() set when the fields are invalid or the file cannot be created.
    bool Open(const std::string& path);
    bool Add(const uint8_t* data, size_t size);
    // Writes the header; false when the payload had another size than
    // announced or the file could not be written (the file is removed then).
    bool Close();
    const std::string& Error() const { return m_error; }

    // A whole file in memory (tests).
    static std::vector<uint8_t> Build(FirmwareHeader fields, const std::vector<uint8_t>& payload);
    // A file with a deterministic pseudo-random payload of the given size.
    static bool WriteGenerated(const std::string& path, FirmwareHeader fields, uint64_t payloadSize, uint32_t seed,
                               std::string& error);
    // Fills a buffer with the generator's bytes (continuing from state).
    static void Generate(uint8_t* data, size_t size, uint32_t& state);

private:
    bool Fail(const std::string& error);
    bool StartDigest(std::array<uint8_t, FirmwareHeader::kSize>& header);

    FirmwareHeader m_fields;
    std::string m_path;
    std::string m_error;
    FILE* m_file = nullptr;
    uint64_t m_added = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> m_digest;
};
