// The chromatic-aberration pass: red sampled radially outward, blue inward,
// from a copy of the image; green untouched.
#pragma once

#include <cstdint>
#include <span>

#include "platform/fresh_buffer.h"

namespace morvelan {

// Every temporary of one aberration pass. A look takes it before its first
// pass writes a byte, so that exhausted memory leaves the caller's pixels as
// they were; the pass fills it, the copy with the image as it stands when
// the pass begins.
struct AberrationScratch {
    AberrationScratch(uint32_t width, uint32_t height);

    FreshBuffer<uint8_t> aberration_source;  // width * height * 3 bytes
    FreshBuffer<uint32_t> red_columns;       // width entries
    FreshBuffer<uint32_t> blue_columns;      // width entries
};

// Copies the whole buffer into the scratch first (its own pool pass,
// complete before any row is rewritten), so that every row samples the
// image as it stood before the pass; then rewrites red and blue of every
// row on the pool. Allocates nothing; all of its memory is in `scratch`.
// Assumes aberration_px > 0, width and height non-zero, a buffer of
// width * height * 3 bytes and scratch made for this width and height (the
// sizes are checked).
void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px, AberrationScratch& scratch);

// The same with scratch of its own.
void apply_chromatic_aberration(std::span<uint8_t> buffer, uint32_t width, uint32_t height,
                                int32_t aberration_px);

}  // namespace morvelan
