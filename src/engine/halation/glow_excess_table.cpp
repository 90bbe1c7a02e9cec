// The glow threshold and the excess table.
#include "engine/halation/glow_excess_table.h"

#include <algorithm>

#include "platform/internal_failure.h"

namespace morvelan {

// The upper bound 254 keeps the table's divisor, 255 - threshold, at least 1.
int32_t glow_threshold(int32_t halation_threshold) { return std::clamp<int32_t>(halation_threshold, 0, 254); }

GlowExcessTable build_glow_excess_table(int32_t glow_threshold) {
    MF_CHECK(glow_threshold >= 0 && glow_threshold <= 254, "glow threshold out of range");
    const uint32_t divisor = 255u - static_cast<uint32_t>(glow_threshold);
    GlowExcessTable table{};
    for (uint32_t k = 0; k < table.size(); ++k) {
        // For example, threshold 200 gives divisor 55: k = 30 gives 7650 / 55 = 139, k = 55
        // reaches 255, and every larger k is clamped to 255.
        table[k] = static_cast<uint16_t>(std::min<uint32_t>(k * 255u / divisor, 255u));
    }
    return table;
}

}  // namespace morvelan
