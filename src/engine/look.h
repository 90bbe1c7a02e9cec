// The engine's entrance: a look name becomes a resolved look, and a resolved
// look runs its passes over the caller's RGB buffer in their fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "engine/looks/film_params.h"
#include "platform/cpu_features.h"

namespace morvelan {

struct VhsLook {};

using ResolvedLook = std::variant<VhsLook, FilmParams>;

// "VHS" or a table name, byte for byte and case-sensitive; no such look
// gives nullopt. Reads only the name and the look table.
std::optional<ResolvedLook> resolve_look(std::string_view name);

// Rewrites `buffer` (width * height * 3 bytes, checked by the caller) in
// place: the VHS pass alone, or apply_table_look with the carried record.
void apply_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const ResolvedLook& look);

// Grading, then halation when halation_strength > 0, then chromatic
// aberration when aberration_px > 0, each pass on the whole image before the
// next; the two later passes only when width and height are both non-zero.
// Their temporaries are all taken before the grading writes its first byte,
// so exhausted memory leaves the caller's pixels as they were.
void apply_table_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                      const FilmParams& record);

// The same with the grading kernels of `family` preferred over the
// processor's best; the caller makes sure the processor runs `family`. For
// measurements.
void apply_table_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                  const FilmParams& record, KernelFamily family);

}  // namespace morvelan
