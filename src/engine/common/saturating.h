// Saturating float-to-integer conversions: truncation toward zero, NaN to 0,
// below the range to the type's minimum (0 for unsigned types), at or above
// 2^31, 2^32 or 2^64 to the type's maximum. A plain cast of an out-of-range
// float is undefined behaviour; these never are.
#pragma once

#include <cstdint>
#include <limits>

namespace morvelan {

constexpr int32_t sat_i32(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

constexpr uint32_t sat_u32(float v) {
    if (!(v > -1.0f)) return 0;  // NaN and every value that truncates below 0
    if (v >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

constexpr uint64_t sat_u64(float v) {
    if (!(v > -1.0f)) return 0;
    if (v >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(v);
}

}  // namespace morvelan
