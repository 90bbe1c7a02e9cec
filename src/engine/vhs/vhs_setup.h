// Per-call set-up of the VHS look, all on the calling thread and depending
// only on the image size: the three tape curves, the chroma offset, four
// tracking bands drawn from a fixed seed, and the tear zone at the bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/byte_curve.h"

namespace morvelan {

// Fixed seed of the band draws, so every call with the same size draws the
// same bands.
inline constexpr uint32_t VHS_BAND_SEED = 920370032u;

struct VhsCurves {
    ByteCurve vhs_curve_r;
    ByteCurve vhs_curve_g;
    ByteCurve vhs_curve_b;
};

// One tracking band: rows start_row .. end_row - 1, shifted sideways by
// `shift` pixels (positive moves the picture right). A band may reach past
// the last row; bands may overlap.
struct VhsBand {
    int32_t start_row;
    int32_t end_row;
    int32_t shift;
};

struct VhsBandDraw {
    std::vector<VhsBand> vhs_bands;  // exactly four, in drawing order
    uint32_t state;                  // generator state after the last draw
};

struct TearZone {
    int32_t tear_start_row;  // every row from this index on is in the zone
    int32_t tear_shift;      // never negative; 0 means no shift
};

VhsCurves build_vhs_curves();

// Distance from green to the red (right) and blue (left) samples; at least 2.
int32_t chroma_offset(uint32_t width);

VhsBandDraw build_vhs_bands(uint32_t width, uint32_t height);

// Continues the generator from `state`, the one build_vhs_bands left.
TearZone compute_tear_zone(uint32_t width, uint32_t height, uint32_t state);

}  // namespace morvelan
