// The grading pass: tone curves and per-image values, then one row kernel
// variant over every row on the worker pool.
#pragma once

#include <cstdint>
#include <span>

#include "engine/film_params.h"

namespace morvelan {

// `buffer` is width * height * 3 bytes; width 0 is refused by the row split.
void grade_image(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params);

}  // namespace morvelan
