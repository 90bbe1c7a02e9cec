// The plane form of the VHS row that both vector families run: the stages
// after the curve look-ups, and the row body around a family's sampler.
// Only the family files include this; each stage folds into the family's
// kernel and is compiled for its instructions there.
//
// The work is split so that the compiler can vectorise it:
//   1. per source column sx (the family's sampler): the three curve look-ups
//      of the red column clamp(sx + offset), column sx and the blue column
//      clamp(sx - offset); where no clamp applies, whole blocks of columns
//      are split out of the RGB bytes and looked up with vector instructions
//      (sample_planes_in_blocks);
//   2. per source column: luma, desaturation, contrast, level and scanline
//      (none of it depends on x);
//   3. the noise generator in lanes: after k steps the state is
//      A_k * s + C_k mod 2^32, so 16 consecutive states advance together;
//      a tear-zone pixel takes two draws, the tear draw first;
//   4. per output column x: sx = (x - shift) mod width is two contiguous
//      runs, so the planes are read with plain loads, and tear and noise
//      are mixed in.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

#include "engine/common/byte_curve.h"
#include "engine/common/lcg_jump.h"
#include "engine/common/pixel_math.h"
#include "engine/vhs/vhs_constants.h"
#include "engine/vhs/vhs_row.h"
#include "engine/vhs/vhs_row_vector.h"
#include "platform/internal_failure.h"

namespace morvelan::vhs_planes {

inline constexpr uint64_t LANES = VHS_PLANE_LANES;
inline constexpr LcgJump JUMP_ONE_BLOCK = lcg_jump(LANES);
inline constexpr LcgJump JUMP_TWO_BLOCKS = lcg_jump(2 * LANES);

struct Planes {
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
    uint8_t* noise;
    uint8_t* tear;
};

// Stage 1 for source columns begin .. end - 1, one column at a time with
// the clamps.
[[gnu::always_inline]] inline void sample_planes_from(const VhsParams& params, const uint8_t* row, uint64_t width,
                                                      const Planes& planes, uint64_t begin, uint64_t end) {
    const int64_t last = static_cast<int64_t>(width) - 1;
    const int64_t offset = params.chroma_offset;
    const ByteCurve& curve_r = params.vhs_curve_r;
    const ByteCurve& curve_g = params.vhs_curve_g;
    const ByteCurve& curve_b = params.vhs_curve_b;
    for (uint64_t sx = begin; sx < end; ++sx) {
        const int64_t column = static_cast<int64_t>(sx);
        const uint64_t red_column = static_cast<uint64_t>(std::clamp<int64_t>(column + offset, 0, last));
        const uint64_t blue_column = static_cast<uint64_t>(std::clamp<int64_t>(column - offset, 0, last));
        planes.red[sx] = curve_r[row[3 * red_column]];
        planes.green[sx] = curve_g[row[3 * sx + 1]];
        planes.blue[sx] = curve_b[row[3 * blue_column + 2]];
    }
}

// Stage 1 of a family. Where neither sample column needs its clamp, from
// column `offset` on and while the red columns sx + offset stay below width,
// sample_block(plane + sx, pixels, channel) fills BLOCK entries of the
// colour plane of `channel` (a std::integral_constant: 0 red, 1 green,
// 2 blue) from the RGB bytes at `pixels`, those of the red column
// sx + offset, the column sx and the blue column sx - offset; the columns no
// whole block covers are sampled one by one with the clamps. A negative
// offset leaves every column to them.
template <uint64_t BLOCK, typename SampleBlock>
[[gnu::always_inline]] inline void sample_planes_in_blocks(const VhsParams& params, const uint8_t* row,
                                                           uint64_t width, const Planes& planes,
                                                           SampleBlock sample_block) {
    const int64_t offset = params.chroma_offset;
    const uint64_t off = offset >= 0 ? static_cast<uint64_t>(offset) : 0;
    const uint64_t begin = offset >= 0 ? off : width;
    uint64_t end = begin;
    if (offset >= 0 && off + off + BLOCK <= width) end = off + (width - off - off) / BLOCK * BLOCK;
    for (uint64_t sx = begin; sx < end; sx += BLOCK) {
        sample_block(planes.red + sx, row + 3 * (sx + off), std::integral_constant<int, 0>{});
        sample_block(planes.green + sx, row + 3 * sx, std::integral_constant<int, 1>{});
        sample_block(planes.blue + sx, row + 3 * (sx - off), std::integral_constant<int, 2>{});
    }
    const uint64_t first_block = std::min(begin, width);
    sample_planes_from(params, row, width, planes, 0, first_block);
    sample_planes_from(params, row, width, planes, std::max(end, first_block), width);
}

// Stage 2, in place on the colour planes.
[[gnu::always_inline]] inline void tone_planes(uint64_t width, int32_t base, bool scanline, const Planes& planes) {
    // (1024 * e) >> 10 is e itself, so the scanline step becomes a factor.
    const uint32_t factor = scanline ? VHS_SCANLINE_KEEP : 1024u;
    uint8_t* __restrict red = planes.red;
    uint8_t* __restrict green = planes.green;
    uint8_t* __restrict blue = planes.blue;
    for (uint64_t i = 0; i < width; ++i) {
        const uint32_t r = red[i], g = green[i], b = blue[i];
        const uint32_t l = luma(r, g, b);
        const auto tone = [&](uint32_t c) {
            const uint32_t d = (VHS_KEEP_COLOR * c + VHS_TAKE_LUMA * l) >> 10;
            const uint32_t e =
                static_cast<uint32_t>(((VHS_CONTRAST * static_cast<int32_t>(d) - VHS_CONTRAST_OFFSET) >> 10) + base);
            return static_cast<uint8_t>((factor * e) >> 10);
        };
        red[i] = tone(r);
        green[i] = tone(g);
        blue[i] = tone(b);
    }
}

// Stage 3. Lane j of block k holds the first draw of pixel 16k + j.
[[gnu::always_inline]] inline void draw_noise(uint32_t state, bool in_tear_zone, uint64_t width,
                                              const Planes& planes) {
    std::array<uint32_t, LANES> lanes;
    for (uint64_t j = 0; j < LANES; ++j) {
        state = lcg_next(state);
        lanes[j] = state;
        if (in_tear_zone) state = lcg_next(state);
    }
    uint8_t* __restrict noise = planes.noise;
    uint8_t* __restrict tear = planes.tear;
    if (in_tear_zone) {
        for (uint64_t x0 = 0; x0 < width; x0 += LANES) {
            for (uint64_t j = 0; j < LANES; ++j) {
                const uint32_t u = lanes[j];
                tear[x0 + j] = static_cast<uint8_t>((u >> 24) % VHS_TEAR_NOISE_RANGE);
                noise[x0 + j] = static_cast<uint8_t>(lcg_next(u) >> 24);
                lanes[j] = JUMP_TWO_BLOCKS.multiplier * u + JUMP_TWO_BLOCKS.increment;
            }
        }
    } else {
        for (uint64_t x0 = 0; x0 < width; x0 += LANES) {
            for (uint64_t j = 0; j < LANES; ++j) {
                const uint32_t u = lanes[j];
                noise[x0 + j] = static_cast<uint8_t>(u >> 24);
                lanes[j] = JUMP_ONE_BLOCK.multiplier * u + JUMP_ONE_BLOCK.increment;
            }
        }
    }
}

// Stage 4: output columns x_begin .. x_end - 1 read source columns from
// sx_begin on.
template <bool TEAR>
[[gnu::always_inline]] inline void emit_run(uint8_t* __restrict row, const Planes& planes, uint64_t x_begin,
                                            uint64_t x_end, uint64_t sx_begin) {
    const uint8_t* __restrict red = planes.red + sx_begin;
    const uint8_t* __restrict green = planes.green + sx_begin;
    const uint8_t* __restrict blue = planes.blue + sx_begin;
    const uint8_t* __restrict noise = planes.noise + x_begin;
    const uint8_t* __restrict tear = planes.tear + x_begin;
    uint8_t* __restrict out = row + 3 * x_begin;
    const uint64_t count = x_end - x_begin;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t n = VHS_NOISE_WEIGHT * noise[i];
        uint32_t r = red[i], g = green[i], b = blue[i];
        if constexpr (TEAR) {
            const uint32_t t = tear[i];
            r = (r >> 1) + t;
            g = (g >> 1) + t;
            b = (b >> 1) + t;
        }
        out[3 * i] = static_cast<uint8_t>((VHS_KEEP_IMAGE * r + n) >> 10);
        out[3 * i + 1] = static_cast<uint8_t>((VHS_KEEP_IMAGE * g + n) >> 10);
        out[3 * i + 2] = static_cast<uint8_t>((VHS_KEEP_IMAGE * b + n) >> 10);
    }
}

template <bool TEAR>
[[gnu::always_inline]] inline void emit_row(uint8_t* row, const Planes& planes, uint64_t width, uint64_t first_sx) {
    // x < width - first_sx reads sx = first_sx + x; the rest wraps to 0.
    const uint64_t wrap_at = width - first_sx;
    emit_run<TEAR>(row, planes, 0, wrap_at, first_sx);
    emit_run<TEAR>(row, planes, wrap_at, width, 0);
}

// A family's stage 1: fills the three colour planes of every column.
using SampleFn = void (*)(const VhsParams&, const uint8_t*, uint64_t, const Planes&);

// One row in the plane form with the family's sampler (the contract of
// vhs_row_vector.h); rows the planes do not take go to the definition.
template <SampleFn SAMPLE>
[[gnu::always_inline]] inline void glitch_row_body(const VhsParams& params, uint64_t row_index,
                                                   std::span<uint8_t> row, std::span<uint8_t> scratch) {
    const uint64_t width = params.width;
    if (width > VHS_MAX_WIDTH) {
        scanline_glitch_row(params, row_index, row, scratch);  // refused before it copies
        return;
    }
    if (width == 0 || row.size() / 3 < width) {
        // Rows that no pass cuts; the definition copies them itself.
        scanline_glitch_row(params, row_index, row);
        return;
    }
    const VhsRowStart start = vhs_row_start(params, row_index);

    const uint64_t stride = vhs_plane_stride(width);
    MF_CHECK(scratch.size() >= VHS_PLANE_COUNT * stride, "VHS row scratch shorter than its planes");
    uint8_t* const memory = scratch.data();
    const Planes planes{memory, memory + stride, memory + 2 * stride, memory + 3 * stride, memory + 4 * stride};

    SAMPLE(params, row.data(), width, planes);
    tone_planes(width, start.setting.base, start.scanline, planes);
    draw_noise(start.state, start.in_tear_zone, width, planes);

    const int64_t w = static_cast<int64_t>(width);
    const int32_t shift = start.setting.shift;
    int64_t first_sx = shift == 0 ? 0 : (0 - static_cast<int64_t>(shift)) % w;
    if (first_sx < 0) first_sx += w;
    MF_CHECK(first_sx >= 0 && first_sx < w, "source column out of bounds");
    if (start.in_tear_zone) {
        emit_row<true>(row.data(), planes, width, static_cast<uint64_t>(first_sx));
    } else {
        emit_row<false>(row.data(), planes, width, static_cast<uint64_t>(first_sx));
    }
}

}  // namespace morvelan::vhs_planes

// Defines a family's exported kernel `name` (declared in vhs_row_vector.h):
// the plane form with the family's sampler, compiled for the family's target.
#define MORVELAN_DEFINE_VHS_ROW_KERNEL(name, target, sampler)                                          \
    target void name(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,              \
                     std::span<uint8_t> scratch) {                                                     \
        vhs_planes::glitch_row_body<sampler>(params, row_index, row, scratch);                         \
    }
