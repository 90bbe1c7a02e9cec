// One row of a row-major glow map, bounds-checked: what the accumulation,
// the blur and the composite all index the maps by.
#pragma once

#include <cstdint>
#include <span>

#include "platform/internal_failure.h"

namespace morvelan {

// Row `row` of a row-major map of rows `stride` values long, checked
// against the map's length.
template <class T>
std::span<T> glow_map_row(std::span<T> map, uint64_t row, uint64_t stride) {
    MF_CHECK(row < map.size() / (stride == 0 ? 1 : stride), "glow map row out of bounds");
    return map.subspan(row * stride, stride);
}

}  // namespace morvelan
