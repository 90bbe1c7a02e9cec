// The halation pass: a tinted glow spread from the highlights of the graded
// image, gathered on a quarter-size map, box-blurred and screen-blended back.
#pragma once

#include <cstdint>
#include <span>

#include "engine/looks/film_params.h"

namespace morvelan {

// Assumes halation_strength > 0, width and height non-zero, and a buffer of
// width * height * 3 bytes.
void apply_halation(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params);

}  // namespace morvelan
