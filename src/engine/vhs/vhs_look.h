// The VHS look: tape curves, chroma offsets, tracking bands, a tear zone,
// scanlines and noise, in one row pass.
#pragma once

#include <cstdint>
#include <span>

#include "engine/vhs/vhs_row.h"
#include "engine/vhs/vhs_setup.h"
#include "platform/cpu_features.h"

namespace morvelan {

// The look's per-call set-up for one image size, holding everything its row
// parameters refer to; neither copied nor moved, so they stay valid.
struct VhsLookSetup {
    VhsLookSetup(uint32_t width, uint32_t height);
    VhsLookSetup(const VhsLookSetup&) = delete;
    VhsLookSetup& operator=(const VhsLookSetup&) = delete;

    VhsParams params() const;

    VhsCurves curves;
    int32_t chroma_offset;
    VhsBandDraw bands;
    TearZone tear;
    uint32_t width;
};

// `buffer` is width * height * 3 bytes; width 0 is refused by the row split.
void apply_vhs_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height);

// The same look with the row kernel of `family` instead of the processor's
// best; the caller makes sure the processor runs `family`. For tests and
// measurements.
void apply_vhs_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                KernelFamily family);

}  // namespace morvelan
