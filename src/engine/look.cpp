// Look resolution and the pass order of every look.
#include "engine/look.h"

#include "engine/aberration/chromatic_aberration.h"
#include "engine/grading/grade_image.h"
#include "engine/halation/halation.h"
#include "engine/looks/look_table.h"
#include "engine/vhs/vhs_look.h"

namespace morvelan {

std::optional<ResolvedLook> resolve_look(std::string_view name) {
    // No table name is 3 bytes long, so a 3-byte name is "VHS" or nothing.
    if (name.size() == 3) {
        if (name == "VHS") return ResolvedLook{VhsLook{}};
        return std::nullopt;
    }
    if (auto record = film_params_for(name)) return ResolvedLook{*record};
    return std::nullopt;
}

void apply_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const ResolvedLook& look) {
    if (std::holds_alternative<VhsLook>(look)) {
        apply_vhs_look(buffer, width, height);
    } else {
        apply_table_look(buffer, width, height, std::get<FilmParams>(look));
    }
}

void apply_table_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                  const FilmParams& record, KernelFamily family) {
    const FilmParams params = record;
    const bool non_empty = width != 0 && height != 0;
    // The later passes' temporaries are all taken before the grading writes
    // its first byte, so exhausted memory leaves the caller's pixels as they
    // were.
    std::optional<HalationScratch> halation;
    std::optional<AberrationScratch> aberration;
    if (params.halation_strength > 0 && non_empty) halation.emplace(width, height);
    if (params.aberration_px > 0 && non_empty) aberration.emplace(width, height);
    grade_image_with_family(buffer, width, height, params, family);
    if (halation) apply_halation(buffer, width, height, params, *halation);
    if (aberration) apply_chromatic_aberration(buffer, width, height, params.aberration_px, *aberration);
}

void apply_table_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                      const FilmParams& record) {
    apply_table_look_with_family(buffer, width, height, record, best_kernel_family());
}

}  // namespace morvelan
