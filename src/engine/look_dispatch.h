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

// No such look gives nullopt.
std::optional<ResolvedLook> resolve_look(std::string_view name);

// `buffer` is width * height * 3 bytes, checked by the caller.
void apply_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const ResolvedLook& look);

void apply_table_look(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                      const FilmParams& record);

// The same with the grading kernels of `family` preferred over the
// processor's best; the caller makes sure the processor runs `family`. For
// measurements.
void apply_table_look_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                  const FilmParams& record, KernelFamily family);

}  // namespace morvelan
