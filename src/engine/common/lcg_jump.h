// Jumps of the 32-bit noise generator: k steps at once as one multiply-add,
// so that vector lanes can each hold a state k steps further on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/common/pixel_math.h"

namespace morvelan {

// After k steps from s the generator holds multiplier * s + increment (mod 2^32).
struct LcgJump {
    uint32_t multiplier;
    uint32_t increment;
};

constexpr LcgJump lcg_jump(uint32_t steps) {
    LcgJump jump{1, 0};
    for (uint32_t i = 0; i < steps; ++i)
        jump = LcgJump{jump.multiplier * LCG_MULTIPLIER, lcg_next(jump.increment)};
    return jump;
}

static_assert(lcg_jump(1).multiplier == LCG_MULTIPLIER && lcg_jump(1).increment == LCG_INCREMENT);
static_assert(lcg_jump(2).multiplier * 7u + lcg_jump(2).increment == lcg_next(lcg_next(7u)));

// The jumps by 0 .. N - 1 steps as two arrays, so that a vector of lanes
// loads its multipliers and increments in one go each.
template <std::size_t N>
struct LcgJumps {
    std::array<uint32_t, N> mul;
    std::array<uint32_t, N> add;
};

template <std::size_t N>
constexpr LcgJumps<N> make_lcg_jumps() {
    LcgJumps<N> jumps{};
    for (std::size_t k = 0; k < N; ++k) {
        const LcgJump jump = lcg_jump(static_cast<uint32_t>(k));
        jumps.mul[k] = jump.multiplier;
        jumps.add[k] = jump.increment;
    }
    return jumps;
}

}  // namespace morvelan
