/*
 * Streams a firmware file to disk. Open hashes the encoded header up to kDigestOffset and writes
 * it as a placeholder, each Add hashes and appends payload bytes, and Close finishes the SHA-256
 * into the fields, re-encodes the header and writes it over the placeholder. The calls must come
 * in that order. Any failure goes through Fail, which records the reason and deletes the partial
 * file.
 */
#include "sim/media/FirmwareMaker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

FirmwareMaker::FirmwareMaker(FirmwareHeader fields)
    : m_fields(std::move(fields)), m_digest(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
}

// A maker destroyed while its file is still open (no successful Close) removes that file.
FirmwareMaker::~FirmwareMaker()
{
    if (m_file) {
        std::fclose(m_file);
        std::remove(m_path.c_str());
    }
}

bool FirmwareMaker::Fail(const std::string& error)
{
    m_error = error;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
        std::remove(m_path.c_str());
    }
    return false;
}

bool FirmwareMaker::StartDigest(std::array<uint8_t, FirmwareHeader::kSize>& header)
{
    const FirmwareHeader::Error error = m_fields.Encode(header);
    if (error != FirmwareHeader::Error::None)
        return Fail(FirmwareHeader::ErrorText(error));
    if (!m_digest || EVP_DigestInit_ex(m_digest.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(m_digest.get(), header.data(), FirmwareHeader::kDigestOffset) != 1)
        return Fail("digest unavailable");
    return true;
}

bool FirmwareMaker::Open(const std::string& path)
{
    std::array<uint8_t, FirmwareHeader::kSize> header{};
    if (!StartDigest(header))
        return false;
    m_path = path;
    m_file = std::fopen(path.c_str(), "wb");
    if (!m_file)
        return Fail(path + ": " + std::strerror(errno));
    // A placeholder; Close writes the header with the digest over it.
    if (std::fwrite(header.data(), 1, header.size(), m_file) != header.size())
        return Fail(path + ": write failed");
    return true;
}

// m_added never passes payloadSize, so the subtraction cannot wrap; with 100 announced and 60
// added, a 50-byte Add fails.
bool FirmwareMaker::Add(const uint8_t* data, size_t size)
{
    if (!m_file)
        return Fail("not open");
    if (size > m_fields.payloadSize - m_added)
        return Fail("payload longer than announced");
    if (EVP_DigestUpdate(m_digest.get(), data, size) != 1 || std::fwrite(data, 1, size, m_file) != size)
        return Fail(m_path + ": write failed");
    m_added += size;
    return true;
}

// Accepted only after exactly payloadSize bytes. The digest covers the header's first
// kDigestOffset bytes and then the payload, in the order written.
bool FirmwareMaker::Close()
{
    if (!m_file)
        return Fail("not open");
    if (m_added != m_fields.payloadSize)
        return Fail("payload shorter than announced");
    unsigned int length = 0;
    std::array<uint8_t, FirmwareHeader::kSize> header{};
    if (EVP_DigestFinal_ex(m_digest.get(), m_fields.digest.data(), &length) != 1 ||
        m_fields.Encode(header) != FirmwareHeader::Error::None)
        return Fail("digest failed");
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(header.data(), 1, header.size(), m_file) != header.size())
        return Fail(m_path + ": write failed");
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    // The file is already closed here, so it is removed before Fail, which only removes a file it
    // still holds open.
    if (!closed) {
        std::remove(m_path.c_str());
        return Fail(m_path + ": close failed");
    }
    return true;
}

// Computes the same digest as the streaming path over an in-memory payload. payloadSize is taken
// from the vector, and any failure yields an empty vector.
std::vector<uint8_t> FirmwareMaker::Build(FirmwareHeader fields, const std::vector<uint8_t>& payload)
{
    fields.payloadSize = payload.size();
    std::array<uint8_t, FirmwareHeader::kSize> header{};
    unsigned int length = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (fields.Encode(header) != FirmwareHeader::Error::None || !md ||
        EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(md.get(), header.data(), FirmwareHeader::kDigestOffset) != 1 ||
        EVP_DigestUpdate(md.get(), payload.data(), payload.size()) != 1 ||
        EVP_DigestFinal_ex(md.get(), fields.digest.data(), &length) != 1)
        return {};
    fields.Encode(header);
    std::vector<uint8_t> file(header.begin(), header.end());
    file.insert(file.end(), payload.begin(), payload.end());
    return file;
}

// Because state carries over, generating in chunks whose sizes are multiples of four gives the
// same bytes as one call. A final partial step copies only the remaining 1 to 3 bytes of the
// state.
void FirmwareMaker::Generate(uint8_t* data, size_t size, uint32_t& state)
{
    // xorshift32, four bytes a step: cheap, deterministic, incompressible.
    for (size_t i = 0; i < size; i += 4) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        std::memcpy(data + i, &state, std::min<size_t>(4, size - i));
    }
}

bool FirmwareMaker::WriteGenerated(const std::string& path, FirmwareHeader fields, uint64_t payloadSize, uint32_t seed,
                                   std::string& error)
{
    fields.payloadSize = payloadSize;
    FirmwareMaker maker(std::move(fields));
    // xorshift32 keeps a zero state at zero forever, so seed 0 is turned into 1.
    uint32_t state = seed ? seed : 1;
    std::vector<uint8_t> chunk(1 << 20);
    bool ok = maker.Open(path);
    // The loop stops at the first failure, so Error() still holds that reason, and Close runs only
    // when every Add succeeded.
    for (uint64_t left = payloadSize; ok && left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
        Generate(chunk.data(), n, state);
        ok = maker.Add(chunk.data(), n);
        left -= n;
    }
    ok = ok && maker.Close();
    if (!ok)
        error = maker.Error();
    return ok;
}
