// The secrets the discovery library holds are zeroed when replaced and
// when cleared. The test looks into the string's own buffer, which a
// shorter text or a clear keeps (no reallocation), to see the old bytes gone.
#include "lanprobe/LanProbeSecret.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Zeroed(const char* bytes, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        if (bytes[i] != '\0')
            return false;
    }
    return true;
}

} // namespace

TEST(LanProbeSecret, OldBytesAreZeroedWhenReplacedOrCleared)
{
    const std::string first = "a-rather-long-admin-password-0123456789";
    LanProbeSecret secret(first);
    const char* buffer = secret.Text().data();
    secret.Assign("short");
    ASSERT_EQ(secret.Text().data(), buffer) << "the same buffer holds the new text";
    EXPECT_EQ(secret.Text(), "short");
    EXPECT_TRUE(Zeroed(buffer, 6, first.size()));
    secret.Clear();
    EXPECT_TRUE(secret.Empty());
    EXPECT_TRUE(Zeroed(buffer, 0, first.size()));
}

TEST(LanProbeSecret, CopiesAreIndependent)
{
    LanProbeSecret original("pw");
    LanProbeSecret copy = original;
    original.Clear();
    EXPECT_EQ(copy.Text(), "pw");
    copy = LanProbeSecret("other");
    EXPECT_EQ(copy.Text(), "other");
}
