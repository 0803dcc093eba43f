/*
 * Parses typed counts and converts between recorder counts and camera counts. ReadCount saturates
 * long numbers instead of rejecting them, and the two range checks then refuse the saturated
 * values. RecordersForCameras fills sizes largest first, rounding a remainder up to a whole
 * recorder.
 */
#include "calc/NvrChannelMath.h"

#include <algorithm>

namespace NvrChannelMath {

namespace {

constexpr std::int64_t kReadCap = 1'000'000'000'000'000;

} // namespace

std::int64_t ReadCount(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // An empty text or a lone sign reads as 0.
    if (i == text.size())
        return 0;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return 0;
        // Capping at 10^18 on every step keeps value * 10 + 9 below the int64 maximum, so any
        // number of digits saturates without overflow.
        value = std::min(kReadCap, value * 10 + (c.unicode() - u'0'));
    }
    return negative ? -value : value;
}

bool IsTypedCountAllowed(std::int64_t value)
{
    return value >= 0 && value <= kMaxCount;
}

bool IsRecorderCountValid(std::int64_t value)
{
    return value >= 1 && value <= kMaxCount;
}

std::int64_t CamerasForRecorders(const std::vector<Recorders>& recorders)
{
    std::int64_t total = 0;
    for (const Recorders& r : recorders)
        total += r.count * r.size;
    return total;
}

std::vector<std::int64_t> RecordersForCameras(std::int64_t cameras, const std::vector<int>& sizes)
{
    std::vector<std::int64_t> counts(sizes.size(), 0);
    if (sizes.empty() || cameras <= 0)
        return counts;
    std::int64_t rest = cameras;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int size = sizes[i];
        counts[i] = rest / size;
        rest %= size;
        // With sizes 64, 32, 16, 8, 4 and 100 cameras, 64 gives 1 with 36 left, and 36 > 32 makes
        // the result 2, 0, 0, 0, 0.
        if (rest > size / 2) {
            ++counts[i];
            rest = 0;
            break;
        }
    }
    // With 2 cameras, 2 is not more than 4 / 2, so 2 remain here and the smallest size gets one
    // recorder.
    if (rest != 0)
        ++counts.back();
    return counts;
}

} // namespace NvrChannelMath
