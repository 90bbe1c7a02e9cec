// The VHS look: its per-call set-up and the row pass over the image.
#include "engine/vhs/vhs_look.h"

#include "engine/vhs/vhs_pass.h"

namespace morvelan {

// Members initialise in declaration order. tear reads bands.state, so bands must stay declared
// before tear. The function call is qualified because the chroma_offset member hides the free
// function of the same name.
VhsLookSetup::VhsLookSetup(uint32_t width, uint32_t height)
    : curves(build_vhs_curves()),
      chroma_offset(::morvelan::chroma_offset(width)),
      bands(build_vhs_bands(width, height)),
      tear(compute_tear_zone(width, height, bands.state)),
      width(width) {}

VhsParams VhsLookSetup::params() const {
    return VhsParams{bands.vhs_bands,   tear.tear_start_row, tear.tear_shift,   width, chroma_offset,
                     curves.vhs_curve_r, curves.vhs_curve_g,  curves.vhs_curve_b};
}

void apply_vhs_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                KernelFamily family) {
    // The set-up lives on this frame until scanline_glitch returns, so the parameters taken from
    // it stay valid for every row.
    const VhsLookSetup setup(width, height);
    scanline_glitch(buffer, width, setup.params(), family);
}

void apply_vhs_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height) {
    apply_vhs_look_with_family(buffer, width, height, best_kernel_family());
}

}  // namespace morvelan
