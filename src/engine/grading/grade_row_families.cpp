/*
 * Picks, once per call, the row-kernel table that grades an image. vector_grade_rows maps a
 * preferred kernel family to the AVX-512 or AVX2 table on x86-64. vector_grade_rows_handle checks
 * that the parameters fit the vector lanes, and choose_grade_row_family combines the two, falling
 * back to the scalar table. vignette_column_terms builds the padded per-column table that the
 * vector vignette variants read.
 */
#include "engine/grading/grade_row_families.h"

#include <limits>

#include "engine/common/saturating.h"

namespace morvelan {

#if defined(__x86_64__)
extern const GradeRowFamily AVX2_GRADE_ROWS;
extern const GradeRowFamily AVX512_GRADE_ROWS;
#endif

namespace {

// The int16 range, which the Q10 weights must lie in to enter the vector lanes.
constexpr bool fits_int16(int32_t v) { return v >= -32768 && v <= 32767; }

// The vignette table costs 8 bytes per column; wider images grade scalar.
constexpr uint32_t MAX_VIGNETTE_TABLE_WIDTH = uint32_t{1} << 20;

}  // namespace

const GradeRowFamily* vector_grade_rows(KernelFamily family) {
#if defined(__x86_64__)
    switch (family) {
        case KernelFamily::avx512: return &AVX512_GRADE_ROWS;
        case KernelFamily::avx2: return &AVX2_GRADE_ROWS;
        case KernelFamily::scalar: break;
    }
#else
    (void)family;
#endif
    return nullptr;
}

bool vector_grade_rows_handle(const GradeParams& p, const GradeFeatures& f) {
    if (f.mono_path) {
        for (uint32_t w : {p.mono_weight_r, p.mono_weight_g, p.mono_weight_b})
            if (w > 32767) return false;
        for (uint32_t t : {p.mono_tint_q10_r, p.mono_tint_q10_g, p.mono_tint_q10_b})
            if (t > 65535) return false;
    } else {
        // Only the active path is checked: the mono fields are ignored on the colour path, and the
        // matrix only counts when it is on.
        if (!fits_int16(p.luma_weight) || !fits_int16(p.chroma_weight)) return false;
        if (f.matrix_on)
            for (int32_t m : p.color_matrix_q10)
                if (!fits_int16(m)) return false;
    }
    if (f.grain_on && (p.grain_amount < 0 || p.grain_amount > 255)) return false;
    if (f.leak_on) {
        if (p.leak_falloff < 0.0f) return false;  // NaN passes: its glow is never > 0
        for (uint32_t k : {p.leak_color.leak_color_r, p.leak_color.leak_color_g,
                           p.leak_color.leak_color_b})
            if (k > 1023) return false;
    }
    if (f.vignette_on && p.width > MAX_VIGNETTE_TABLE_WIDTH) return false;
    return true;
}

std::vector<uint64_t> vignette_column_terms(const GradeParams& p) {
    // The round-up is done in 64 bits so a width near 2^32 cannot overflow. For example, width 100
    // gives 128 entries with 100..127 left zero, and width 0 gives an empty table.
    const uint64_t padded =
        (uint64_t{p.width} + VECTOR_COLUMN_PADDING - 1) / VECTOR_COLUMN_PADDING * VECTOR_COLUMN_PADDING;
    std::vector<uint64_t> terms(padded, 0);
    for (uint32_t x = 0; x < p.width; ++x) {
        const float dx = static_cast<float>(x) - p.vignette_center_x;
        // The float square goes through sat_u64 before the integer scale multiplies it, and that
        // product wraps mod 2^64.
        terms[x] = sat_u64(dx * dx) * p.vignette_scale;
    }
    return terms;
}

const GradeRowFamily& choose_grade_row_family(KernelFamily preferred, const GradeParams& params,
                                              const GradeFeatures& features) {
    const GradeRowFamily* family = vector_grade_rows(preferred);
    // The scalar table is returned both when no vector table exists and when any range check
    // fails.
    if (family != nullptr && vector_grade_rows_handle(params, features)) return *family;
    return SCALAR_GRADE_ROWS;
}

}  // namespace morvelan
