// The built-in catalogue of looks: 27 table looks by name, and the display
// order of all 28 look names ("VHS" last, it has no table row).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "engine/looks/film_params.h"

namespace morvelan {

inline constexpr std::size_t LOOK_COUNT = 28;

extern const std::array<std::string_view, LOOK_COUNT> FILTER_NAMES;

// Exact, case-sensitive byte comparison; no such look gives nullopt.
std::optional<FilmParams> film_params_for(std::string_view name);

}  // namespace morvelan
