// libFuzzer target for the engine: arbitrary bytes become a FilmParams record
// (floats taken as raw bits, so NaN, infinities, negative and huge values all
// occur; integers and bytes arbitrary), a small image of up to 64 x 64 pixels
// (width or height 0 included) and its pixels. The record runs through
// apply_table_look and the image through apply_vhs_look, each at one thread
// and at several; the results must match byte for byte. The only failure
// tolerated is the row split's refusal of a width of 0.
//
// Input layout: one byte each for width and height (mod 65); the record's
// fields in declaration order, each as its own little-endian bytes (missing
// bytes are zero); then the pixels, repeated to fill the image (zeros when
// none are left).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/looks/film_params.h"
#include "engine/look_dispatch.h"
#include "engine/vhs_look.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace {

using morvelan::FilmParams;

constexpr uint32_t MAX_SIDE = 64;
constexpr unsigned MANY_THREADS = 5;

// Reads the next bytes of the input into a field; missing bytes are zero.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    template <class T>
    void field(T& value) {
        unsigned char bytes[sizeof(T)] = {};
        for (size_t i = 0; i < sizeof(T) && offset_ < size_; ++i) bytes[i] = data_[offset_++];
        std::memcpy(&value, bytes, sizeof(T));
    }

    std::span<const uint8_t> rest() const { return {data_ + offset_, size_ - offset_}; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

FilmParams read_record(Reader& in) {
    FilmParams p{};
    in.field(p.gain_r);
    in.field(p.gain_g);
    in.field(p.gain_b);
    in.field(p.saturation);
    in.field(p.contrast);
    in.field(p.brightness);
    in.field(p.shadow_tint_r);
    in.field(p.shadow_tint_g);
    in.field(p.shadow_tint_b);
    in.field(p.highlight_tint_r);
    in.field(p.highlight_tint_g);
    in.field(p.highlight_tint_b);
    in.field(p.black_lift);
    in.field(p.white_offset);
    in.field(p.grain_amount);
    in.field(p.vignette_strength);
    in.field(p.mono_tint_r);
    in.field(p.mono_tint_g);
    in.field(p.mono_tint_b);
    for (float& entry : p.color_matrix) in.field(entry);
    in.field(p.s_curve_mix);
    in.field(p.leak_color_r);
    in.field(p.leak_color_g);
    in.field(p.leak_color_b);
    in.field(p.halation_strength);
    in.field(p.halation_threshold);
    in.field(p.halation_tint_r);
    in.field(p.halation_tint_g);
    in.field(p.halation_tint_b);
    in.field(p.aberration_px);
    in.field(p.leak_corner);
    in.field(p.monochrome);
    return p;
}

// Runs one render; a width of 0 must fail with the row split's refusal and
// nothing else may fail. Returns whether the render completed.
template <class Render>
bool render(uint32_t width, Render&& run) {
    try {
        run();
    } catch (const morvelan::InternalFailure& failure) {
        if (width == 0 && failure.text() == "chunk_size must not be zero") return false;
        std::fprintf(stderr, "unexpected internal failure: %s\n", failure.text().c_str());
        std::abort();
    }
    if (width == 0) {
        std::fprintf(stderr, "a width of 0 rendered without the row split's refusal\n");
        std::abort();
    }
    return true;
}

// Renders `pixels` with `run_at` at one thread and at several and requires
// the same outcome and bytes.
template <class Render>
void compare_thread_counts(uint32_t width, const std::vector<uint8_t>& pixels, Render&& run_at) {
    std::vector<uint8_t> single = pixels;
    std::vector<uint8_t> several = pixels;
    morvelan::reset_worker_pool(1);
    const bool single_done = render(width, [&] { run_at(std::span<uint8_t>(single)); });
    morvelan::reset_worker_pool(MANY_THREADS);
    const bool several_done = render(width, [&] { run_at(std::span<uint8_t>(several)); });
    if (single_done != several_done || single != several) {
        std::fprintf(stderr, "results differ between 1 and %u threads\n", MANY_THREADS);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    uint8_t side_bytes[2] = {};
    in.field(side_bytes[0]);
    in.field(side_bytes[1]);
    const FilmParams record = read_record(in);
    const uint32_t width = side_bytes[0] % (MAX_SIDE + 1);
    const uint32_t height = side_bytes[1] % (MAX_SIDE + 1);

    std::vector<uint8_t> pixels(uint64_t{width} * height * 3);
    const std::span<const uint8_t> source = in.rest();
    if (!source.empty())
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i % source.size()];

    compare_thread_counts(width, pixels, [&](std::span<uint8_t> buffer) {
        morvelan::apply_table_look(buffer, width, height, record);
    });
    compare_thread_counts(width, pixels, [&](std::span<uint8_t> buffer) {
        morvelan::apply_vhs_look(buffer, width, height);
    });
    return 0;
}
