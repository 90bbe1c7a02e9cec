// libFuzzer target for the engine: arbitrary bytes become a FilmParams record
// (floats taken as raw bits, so NaN, infinities, negative and huge values all
// occur; integers and bytes arbitrary), a small image of up to 64 x 64 pixels
// (width or height 0 included), its pixels, and the settings of one VHS row.
//
// Every kernel family the processor runs must give the scalar family's
// bytes: the record through apply_table_look_with_family and the image
// through apply_vhs_look_with_family, each on one thread and on several
// threads of a pool that splits every pass (so rows really run on more than
// one thread); and one row through every VHS row kernel against
// scanline_glitch_row, with arbitrary bands, tear zone and chroma offset.
// The only failure tolerated is the row split's refusal of a width of 0.
// At exit a closing line counts the comparisons made.
//
// Input layout: one byte each for width and height (mod 65); the record's
// fields in declaration order, each as its own little-endian bytes; the row
// settings (a band count byte mod 5, four bands of start row, end row and
// shift, tear start row, tear shift, chroma offset, row index, each
// little-endian 32-bit, then a byte that tiles the image's first row up to
// 160 times to make the row wider); then the pixels, repeated to fill the
// image (zeros when none are left). Missing bytes are zero.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/looks/film_params.h"
#include "engine/look.h"
#include "engine/vhs/vhs_look.h"
#include "engine/vhs/vhs_row.h"
#include "engine/vhs/vhs_row_kernels.h"
#include "engine/vhs/vhs_setup.h"
#include "platform/cpu_features.h"
#include "platform/internal_failure.h"
#include "platform/worker_pool.h"

namespace {

using morvelan::FilmParams;
using morvelan::KernelFamily;
using morvelan::VhsBand;
using morvelan::VhsCurves;
using morvelan::VhsParams;
using morvelan::VhsRowFn;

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

struct RowSettings {
    VhsBand bands[4] = {};
    uint8_t band_count = 0;
    int32_t tear_start_row = 0;
    int32_t tear_shift = 0;
    int32_t chroma_offset = 0;
    uint32_t row_index = 0;
    uint8_t tiles = 0;
};

RowSettings read_row_settings(Reader& in) {
    RowSettings r;
    in.field(r.band_count);
    r.band_count %= 5;
    for (VhsBand& band : r.bands) {
        in.field(band.start_row);
        in.field(band.end_row);
        in.field(band.shift);
    }
    in.field(r.tear_start_row);
    in.field(r.tear_shift);
    in.field(r.chroma_offset);
    in.field(r.row_index);
    in.field(r.tiles);
    r.tiles = static_cast<uint8_t>(1 + r.tiles % 160);
    return r;
}

// Comparisons made, for the closing line.
struct Counts {
    uint64_t inputs = 0;
    uint64_t family_renders = 0;   // vector-family renders compared with the scalar one
    uint64_t shared_renders = 0;   // renders split over more than one thread
    uint64_t row_kernel_rows = 0;  // VHS rows compared between row kernels
} g_counts;

const std::vector<KernelFamily>& families() {
    static const std::vector<KernelFamily> all = [] {
        std::vector<KernelFamily> found;
        for (KernelFamily f : {KernelFamily::scalar, KernelFamily::avx2, KernelFamily::avx512})
            if (f <= morvelan::best_kernel_family()) found.push_back(f);
        return found;
    }();
    return all;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

void print_counts() {
    std::string names;
    for (KernelFamily f : families()) names += std::string(names.empty() ? "" : ", ") + kernel_family_name(f);
    std::printf("engine_fuzz: %llu inputs; families %s; %llu renders of a vector family matched the scalar "
                "one, %llu renders on more than one thread matched one thread, %llu VHS rows matched "
                "between row kernels\n",
                static_cast<unsigned long long>(g_counts.inputs), names.c_str(),
                static_cast<unsigned long long>(g_counts.family_renders),
                static_cast<unsigned long long>(g_counts.shared_renders),
                static_cast<unsigned long long>(g_counts.row_kernel_rows));
}

// The outcome of one render: whether it completed, and its bytes.
struct Outcome {
    bool done;
    std::vector<uint8_t> bytes;
    bool operator==(const Outcome&) const = default;
};

// Runs one render on a copy of `pixels`; a width of 0 must fail with the row
// split's refusal and nothing else may fail.
template <class Render>
Outcome render(uint32_t width, const std::vector<uint8_t>& pixels, Render&& run) {
    Outcome outcome{true, pixels};
    try {
        run(std::span<uint8_t>(outcome.bytes));
    } catch (const morvelan::InternalFailure& failure) {
        if (width == 0 && failure.text() == "chunk_size must not be zero") return {false, pixels};
        fail("unexpected internal failure: " + failure.text());
    }
    if (width == 0) fail("a width of 0 rendered without the row split's refusal");
    return outcome;
}

// Both looks in every family on the current pool: table look first, VHS
// second, for each family in order.
std::vector<Outcome> render_all(uint32_t width, uint32_t height, const FilmParams& record,
                                const std::vector<uint8_t>& pixels, bool shared) {
    std::vector<Outcome> outcomes;
    // A pass of more than one row on a pool that splits every pass.
    const bool expect_threads = shared && width != 0 && height > 1;
    for (KernelFamily family : families()) {
        outcomes.push_back(render(width, pixels, [&](std::span<uint8_t> buffer) {
            morvelan::apply_table_look_with_family(buffer, width, height, record, family);
        }));
        if (expect_threads && morvelan::take_most_threads_in_a_pass() < 2) fail("a split pass ran on one thread");
        outcomes.push_back(render(width, pixels, [&](std::span<uint8_t> buffer) {
            morvelan::apply_vhs_look_with_family(buffer, width, height, family);
        }));
        if (expect_threads && morvelan::take_most_threads_in_a_pass() < 2) fail("a split pass ran on one thread");
    }
    return outcomes;
}

// Every family, on one thread and on several, against the scalar family on
// one thread.
void compare_looks(uint32_t width, uint32_t height, const FilmParams& record, const std::vector<uint8_t>& pixels) {
    morvelan::reset_worker_pool(1);
    const std::vector<Outcome> single = render_all(width, height, record, pixels, false);
    morvelan::reset_worker_pool(MANY_THREADS, morvelan::SPLIT_EVERY_PASS);
    const std::vector<Outcome> several = render_all(width, height, record, pixels, true);
    for (size_t i = 0; i < single.size(); ++i) {
        const std::string what = std::string(i % 2 == 0 ? "table look" : "VHS") + " in family " +
                                 kernel_family_name(families()[i / 2]);
        if (single[i] != single[i % 2]) fail(what + " differs from the scalar family on one thread");
        if (several[i] != single[i % 2])
            fail(what + " on " + std::to_string(MANY_THREADS) + " threads differs from the scalar family on one thread");
        if (i >= 2) ++g_counts.family_renders;
        if (width != 0 && height > 1) ++g_counts.shared_renders;
    }
}

// The image's first row, tiled, through every VHS row kernel: the same
// outcome (bytes, or the same internal failure) as the definition.
void compare_row_kernels(uint32_t width, const std::vector<uint8_t>& pixels, const RowSettings& settings) {
    if (width == 0 || pixels.empty()) return;
    std::vector<uint8_t> row;
    for (unsigned t = 0; t < settings.tiles; ++t) row.insert(row.end(), pixels.begin(), pixels.begin() + width * 3);
    const uint32_t row_width = width * settings.tiles;
    static const VhsCurves curves = morvelan::build_vhs_curves();
    const VhsParams params{std::span<const VhsBand>(settings.bands, settings.band_count), settings.tear_start_row,
                           settings.tear_shift, row_width, settings.chroma_offset, curves.vhs_curve_r,
                           curves.vhs_curve_g, curves.vhs_curve_b};
    const auto run = [&](auto kernel) {
        std::vector<uint8_t> bytes = row;
        try {
            kernel(bytes);
        } catch (const morvelan::InternalFailure& failure) {
            return "failure: " + failure.text();
        }
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string expected =
        run([&](std::span<uint8_t> bytes) { morvelan::scanline_glitch_row(params, settings.row_index, bytes); });
    for (KernelFamily family : families()) {
        if (family == KernelFamily::scalar) continue;
        std::vector<uint8_t> scratch(morvelan::vhs_row_scratch_bytes(family, row_width));
        const VhsRowFn kernel = morvelan::vhs_row_kernel(family);
        if (run([&](std::span<uint8_t> bytes) { kernel(params, settings.row_index, bytes, scratch); }) != expected)
            fail(std::string("VHS row kernel of family ") + kernel_family_name(family) +
                 " differs from the definition");
        ++g_counts.row_kernel_rows;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The family list is made first, so that it outlives the closing line.
    static const bool counting = [] { return !families().empty() && std::atexit(print_counts) == 0; }();
    (void)counting;
    Reader in(data, size);
    uint8_t side_bytes[2] = {};
    in.field(side_bytes[0]);
    in.field(side_bytes[1]);
    const FilmParams record = read_record(in);
    const RowSettings row_settings = read_row_settings(in);
    const uint32_t width = side_bytes[0] % (MAX_SIDE + 1);
    const uint32_t height = side_bytes[1] % (MAX_SIDE + 1);

    std::vector<uint8_t> pixels(uint64_t{width} * height * 3);
    const std::span<const uint8_t> source = in.rest();
    if (!source.empty())
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i % source.size()];

    compare_looks(width, height, record, pixels);
    compare_row_kernels(width, pixels, row_settings);
    ++g_counts.inputs;
    return 0;
}
