// The highlight threshold of the halation pass and the table that turns a
// pixel's luma excess over it into glow.
#pragma once

#include <array>
#include <cstdint>

namespace morvelan {

// Entry k: the glow of a pixel whose luma exceeds the threshold by k.
using GlowExcessTable = std::array<uint16_t, 256>;

// halation_threshold clamped to 0..254.
int32_t glow_threshold(int32_t halation_threshold);

// Entry k = min(k * 255 / (255 - threshold), 255), non-decreasing in k.
// Assumes threshold 0..254 (checked).
GlowExcessTable build_glow_excess_table(int32_t glow_threshold);

}  // namespace morvelan
