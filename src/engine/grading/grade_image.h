// The grading pass: tone curves and per-image values, then one row kernel
// variant over every row on the worker pool.
#pragma once

#include <cstdint>
#include <span>

#include "engine/looks/film_params.h"
#include "platform/cpu_features.h"

namespace morvelan {

// `buffer` is width * height * 3 bytes; width 0 is refused by the row split.
void grade_image(std::span<uint8_t> buffer, uint32_t width, uint32_t height, const FilmParams& params);

// The same pass with `family` preferred over the processor's best; it falls
// back to the scalar kernels for parameters the family does not hold. The
// caller makes sure the processor runs `family`. For tests and measurements.
void grade_image_with_family(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                             const FilmParams& params, KernelFamily family);

}  // namespace morvelan
