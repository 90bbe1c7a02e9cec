// Contract of the vector row kernels (same as scanline_glitch_row):
//   Reads:  `params` and the row as it is on entry; every sample is taken
//           into per-column planes before the first pixel is written, so
//           these planes are the row's private source copy.
//   Writes: the width * 3 bytes of the row; bytes behind them are kept.
//   Assumes: rows of at least width * 3 bytes and a width of at most 2^31;
//           anything else goes to the definition, which tests and refuses
//           it exactly as before. Rows wider than STACK_WIDTH keep their
//           planes in the thread's scratch (vhs_row_scratch_bytes).
// The work is split so that the compiler can vectorise it:
//   1. per source column sx: the three curve look-ups of the red column
//      clamp(sx + offset), column sx and the blue column clamp(sx - offset);
//      where no clamp applies, whole blocks of columns are split out of the
//      RGB bytes by shuffles and looked up by permutes (AVX-512 VBMI) or by
//      gathers of the aligned dword holding each entry (AVX2);
//   2. per source column: luma, desaturation, contrast, level and scanline
//      (none of it depends on x);
//   3. the noise generator in lanes: after k steps the state is
//      A_k * s + C_k mod 2^32, so 16 consecutive states advance together;
//      a tear-zone pixel takes two draws, the tear draw first;
//   4. per output column x: sx = (x - shift) mod width is two contiguous
//      runs, so the planes are read with plain loads, and tear and noise
//      are mixed in.
#include "engine/vhs_row_kernels.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/common/curve_gather_avx2.h"
#include "engine/common/pixel_math.h"
#include "platform/internal_failure.h"

namespace morvelan {
namespace {

constexpr uint64_t LANES = 16;
// Rows up to this width keep their planes on the stack.
constexpr uint64_t STACK_WIDTH = 8192;
// Above this width the columns of a row no longer fit its signed 32-bit
// arithmetic, and the definition refuses the row.
constexpr uint64_t MAX_WIDTH = uint64_t{1} << 31;

// Each of the five planes is padded to whole blocks of lanes.
constexpr uint64_t plane_stride(uint64_t width) { return (width + LANES - 1) / LANES * LANES; }

struct Jump {
    uint32_t multiplier;
    uint32_t increment;
};

// The generator after `steps` steps from s is multiplier * s + increment.
constexpr Jump lcg_jump(uint32_t steps) {
    Jump jump{1, 0};
    for (uint32_t i = 0; i < steps; ++i) {
        jump = Jump{jump.multiplier * 1664525u, jump.increment * 1664525u + 1013904223u};
    }
    return jump;
}

static_assert(lcg_jump(1).multiplier == 1664525u && lcg_jump(1).increment == 1013904223u);
static_assert(lcg_jump(2).multiplier * 7u + lcg_jump(2).increment == lcg_next(lcg_next(7u)));

constexpr Jump JUMP_ONE_BLOCK = lcg_jump(LANES);
constexpr Jump JUMP_TWO_BLOCKS = lcg_jump(2 * LANES);

struct Planes {
    uint8_t* red;
    uint8_t* green;
    uint8_t* blue;
    uint8_t* noise;
    uint8_t* tear;
};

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

[[gnu::always_inline]] inline void tone_planes(uint64_t width, int32_t base, bool scanline, const Planes& planes) {
    // (1024 * e) >> 10 is e itself, so the scanline step becomes a factor.
    const uint32_t factor = scanline ? 154u : 1024u;
    uint8_t* __restrict red = planes.red;
    uint8_t* __restrict green = planes.green;
    uint8_t* __restrict blue = planes.blue;
    for (uint64_t i = 0; i < width; ++i) {
        const uint32_t r = red[i], g = green[i], b = blue[i];
        const uint32_t l = luma(r, g, b);
        const auto tone = [&](uint32_t c) {
            const uint32_t d = (666 * c + 358 * l) >> 10;
            const uint32_t e = static_cast<uint32_t>(((819 * static_cast<int32_t>(d) - 104832) >> 10) + base);
            return static_cast<uint8_t>((factor * e) >> 10);
        };
        red[i] = tone(r);
        green[i] = tone(g);
        blue[i] = tone(b);
    }
}

// Lane j of block k holds the first draw of pixel 16k + j.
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
                tear[x0 + j] = static_cast<uint8_t>((u >> 24) % 90);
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

// Output columns x_begin .. x_end - 1 read source columns from sx_begin on.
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
        const uint32_t n = 82u * noise[i];
        uint32_t r = red[i], g = green[i], b = blue[i];
        if constexpr (TEAR) {
            const uint32_t t = tear[i];
            r = (r >> 1) + t;
            g = (g >> 1) + t;
            b = (b >> 1) + t;
        }
        out[3 * i] = static_cast<uint8_t>((942u * r + n) >> 10);
        out[3 * i + 1] = static_cast<uint8_t>((942u * g + n) >> 10);
        out[3 * i + 2] = static_cast<uint8_t>((942u * b + n) >> 10);
    }
}

template <bool TEAR>
[[gnu::always_inline]] inline void emit_row(uint8_t* row, const Planes& planes, uint64_t width, uint64_t first_sx) {
    // x < width - first_sx reads sx = first_sx + x; the rest wraps to 0.
    const uint64_t wrap_at = width - first_sx;
    emit_run<TEAR>(row, planes, 0, wrap_at, first_sx);
    emit_run<TEAR>(row, planes, wrap_at, width, 0);
}

using SampleFn = void (*)(const VhsParams&, const uint8_t*, uint64_t, const Planes&);

template <SampleFn SAMPLE>
[[gnu::always_inline]] inline void glitch_row_body(const VhsParams& params, uint64_t row_index,
                                                   std::span<uint8_t> row, std::span<uint8_t> scratch) {
    const uint64_t width = params.width;
    if (width > MAX_WIDTH) {
        scanline_glitch_row(params, row_index, row, scratch);  // refused before it copies
        return;
    }
    if (width == 0 || row.size() / 3 < width) {
        // Rows that no pass cuts; the definition copies them itself.
        scanline_glitch_row(params, row_index, row);
        return;
    }
    const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(row_index));
    const VhsRowSetting setting = vhs_row_setting(params, y);
    const bool in_tear_zone = y >= params.tear_start_row;
    const bool scanline = (static_cast<uint32_t>(y) & 2u) == 0;
    const uint32_t state = (static_cast<uint32_t>(y) + 1u) ^ VHS_ROW_SEED;

    const uint64_t stride = plane_stride(width);
    std::array<uint8_t, 5 * STACK_WIDTH> stack_planes;
    uint8_t* memory = stack_planes.data();
    if (width > STACK_WIDTH) {
        MF_CHECK(scratch.size() >= 5 * stride, "VHS row scratch shorter than its planes");
        memory = scratch.data();
    }
    const Planes planes{memory, memory + stride, memory + 2 * stride, memory + 3 * stride, memory + 4 * stride};

    SAMPLE(params, row.data(), width, planes);
    tone_planes(width, setting.base, scanline, planes);
    draw_noise(state, in_tear_zone, width, planes);

    const int64_t w = static_cast<int64_t>(width);
    int64_t first_sx = setting.shift == 0 ? 0 : (0 - static_cast<int64_t>(setting.shift)) % w;
    if (first_sx < 0) first_sx += w;
    MF_CHECK(first_sx >= 0 && first_sx < w, "source column out of bounds");
    if (in_tear_zone) {
        emit_row<true>(row.data(), planes, width, static_cast<uint64_t>(first_sx));
    } else {
        emit_row<false>(row.data(), planes, width, static_cast<uint64_t>(first_sx));
    }
}

#if defined(__x86_64__)
#define MF_AVX2 gnu::target("avx2")

// Byte shuffles that pick channel c of 16 RGB pixels out of three 16-byte
// loads, one shuffle per load; 0x80 yields a zero to be ORed over.
struct ChannelPick16 {
    alignas(16) uint8_t part[3][16];
};

constexpr ChannelPick16 channel_pick16(int channel) {
    ChannelPick16 pick{};
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < 16; ++i) {
            const int position = 3 * i + channel;
            pick.part[part][i] = position / 16 == part ? static_cast<uint8_t>(position % 16) : uint8_t{0x80};
        }
    }
    return pick;
}

constexpr ChannelPick16 CHANNEL_PICKS16[3] = {channel_pick16(0), channel_pick16(1), channel_pick16(2)};

// Curve values of channel `channel` of the 16 pixels (48 bytes) starting at `pixels`.
[[MF_AVX2, gnu::always_inline]] inline __m128i curve_of_channel16(const uint8_t* pixels, int channel,
                                                                   const ByteCurve& curve) {
    const ChannelPick16& pick = CHANNEL_PICKS16[channel];
    __m128i bytes = _mm_setzero_si128();
    for (int part = 0; part < 3; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * part));
        bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(pick.part[part]))));
    }
    const __m256i low = gather_curve8(curve, _mm256_cvtepu8_epi32(bytes));
    const __m256i high = gather_curve8(curve, _mm256_cvtepu8_epi32(_mm_srli_si128(bytes, 8)));
    // Dwords 0..255 to words in pixel order, then to bytes.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(low, high), 0xD8);
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

[[MF_AVX2]] void sample_planes_avx2(const VhsParams& params, const uint8_t* row, uint64_t width,
                                    const Planes& planes) {
    const int64_t offset = params.chroma_offset;
    // Where neither sample column needs its clamp, 16 columns at a time.
    const uint64_t begin = offset >= 0 ? static_cast<uint64_t>(offset) : width;
    uint64_t sx = begin;
    if (begin < width) {
        const uint64_t off = static_cast<uint64_t>(offset);
        // Red reads columns sx + off .. sx + off + 15, which must stay below width.
        for (; sx + off + 16 <= width; sx += 16) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.red + sx),
                             curve_of_channel16(row + 3 * (sx + off), 0, params.vhs_curve_r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.green + sx),
                             curve_of_channel16(row + 3 * sx, 1, params.vhs_curve_g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(planes.blue + sx),
                             curve_of_channel16(row + 3 * (sx - off), 2, params.vhs_curve_b));
        }
    }
    sample_planes_from(params, row, width, planes, 0, std::min(begin, width));
    sample_planes_from(params, row, width, planes, std::max(sx, std::min(begin, width)), width);
}

[[MF_AVX2]] void glitch_row_avx2(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                                 std::span<uint8_t> scratch) {
    glitch_row_body<sample_planes_avx2>(params, row_index, row, scratch);
}
#undef MF_AVX2

#define MF_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi")

// Byte permute indices that pick channel c of 64 RGB pixels out of three
// 64-byte loads: from the first two for byte positions below 128, from the
// third for the rest.
struct ChannelPick {
    alignas(64) uint8_t low[64];
    alignas(64) uint8_t high[64];
    uint64_t high_mask;
};

constexpr ChannelPick channel_pick(int channel) {
    ChannelPick pick{};
    for (int i = 0; i < 64; ++i) {
        const int position = 3 * i + channel;
        pick.low[i] = static_cast<uint8_t>(position & 127);
        pick.high[i] = static_cast<uint8_t>((position - 128) & 63);
        if (position >= 128) pick.high_mask |= uint64_t{1} << i;
    }
    return pick;
}

constexpr ChannelPick CHANNEL_PICKS[3] = {channel_pick(0), channel_pick(1), channel_pick(2)};

// Curve values of channel `channel` of the 64 pixels starting at `pixels`.
[[MF_AVX512, gnu::always_inline]] inline __m512i curve_of_channel(const uint8_t* pixels, int channel,
                                                                   const __m512i curve[4]) {
    const ChannelPick& pick = CHANNEL_PICKS[channel];
    const __m512i v0 = _mm512_loadu_si512(pixels);
    const __m512i v1 = _mm512_loadu_si512(pixels + 64);
    const __m512i v2 = _mm512_loadu_si512(pixels + 128);
    __m512i bytes = _mm512_permutex2var_epi8(v0, _mm512_load_si512(pick.low), v1);
    bytes = _mm512_mask_permutexvar_epi8(bytes, pick.high_mask, _mm512_load_si512(pick.high), v2);
    // 256 entries: two 128-entry permutes, chosen by the top bit.
    const __m512i low = _mm512_permutex2var_epi8(curve[0], bytes, curve[1]);
    const __m512i high = _mm512_permutex2var_epi8(curve[2], bytes, curve[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), low, high);
}

[[MF_AVX512]] void sample_planes_avx512(const VhsParams& params, const uint8_t* row, uint64_t width,
                                        const Planes& planes) {
    const int64_t offset = params.chroma_offset;
    // Where neither sample column needs its clamp, 64 columns at a time.
    const uint64_t begin = offset >= 0 ? static_cast<uint64_t>(offset) : width;
    uint64_t sx = begin;
    if (begin < width) {
        const ByteCurve* curves[3] = {&params.vhs_curve_r, &params.vhs_curve_g, &params.vhs_curve_b};
        __m512i tables[3][4];
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 4; ++k) tables[c][k] = _mm512_loadu_si512(curves[c]->data() + 64 * k);
        const uint64_t off = static_cast<uint64_t>(offset);
        // Red reads columns sx + off .. sx + off + 63, which must stay below width.
        for (; sx + off + 64 <= width; sx += 64) {
            _mm512_storeu_si512(planes.red + sx, curve_of_channel(row + 3 * (sx + off), 0, tables[0]));
            _mm512_storeu_si512(planes.green + sx, curve_of_channel(row + 3 * sx, 1, tables[1]));
            _mm512_storeu_si512(planes.blue + sx, curve_of_channel(row + 3 * (sx - off), 2, tables[2]));
        }
    }
    sample_planes_from(params, row, width, planes, 0, std::min(begin, width));
    sample_planes_from(params, row, width, planes, std::max(sx, std::min(begin, width)), width);
}

[[MF_AVX512]] void glitch_row_avx512(const VhsParams& params, uint64_t row_index, std::span<uint8_t> row,
                                     std::span<uint8_t> scratch) {
    glitch_row_body<sample_planes_avx512>(params, row_index, row, scratch);
}
#undef MF_AVX512
#endif

}  // namespace

VhsRowFn vhs_row_kernel(KernelFamily family) {
    switch (family) {
#if defined(__x86_64__)
        case KernelFamily::avx512: return glitch_row_avx512;
        case KernelFamily::avx2: return glitch_row_avx2;
#else
        case KernelFamily::avx512:
        case KernelFamily::avx2: break;
#endif
        case KernelFamily::scalar: break;
    }
    return scanline_glitch_row;
}

uint64_t vhs_row_scratch_bytes(KernelFamily family, uint64_t width) {
    if (width > MAX_WIDTH) return 0;
    if (vhs_row_kernel(family) == static_cast<VhsRowFn>(scanline_glitch_row)) return 3 * width;
    return width > STACK_WIDTH ? 5 * plane_stride(width) : 0;
}

}  // namespace morvelan
