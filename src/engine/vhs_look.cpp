/*
 * Applies the VHS look to an RGB buffer: tape curves, chroma offset, bands and tear zone are built
 * from the size alone, then passed as one VhsParams to scanline_glitch.
 */
#include "engine/vhs_look.h"

#include "engine/vhs_row.h"
#include "engine/vhs_setup.h"

namespace morvelan {

void apply_vhs_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                KernelFamily family) {
    const VhsCurves curves = build_vhs_curves();
    const int32_t offset = chroma_offset(width);
    const VhsBandDraw bands = build_vhs_bands(width, height);
    // Must follow the band draw, since it continues the generator from bands.state.
    const TearZone tear = compute_tear_zone(width, height, bands.state);
    // VhsParams holds references to these locals, so they must outlive the scanline_glitch call.
    const VhsParams params{bands.vhs_bands, tear.tear_start_row, tear.tear_shift, width, offset,
                           curves.vhs_curve_r, curves.vhs_curve_g, curves.vhs_curve_b};
    scanline_glitch(buffer, width, params, family);
}

void apply_vhs_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height) {
    apply_vhs_look_with_family(buffer, width, height, best_kernel_family());
}

}  // namespace morvelan
