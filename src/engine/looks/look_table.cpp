// The 27 table looks and FILTER_NAMES, fixed when the module is built.
#include "engine/looks/look_table.h"

#include <algorithm>

namespace morvelan {
namespace {

using Matrix = std::array<float, 9>;

// The fields every look sets, in table order; the rest take their defaults.
struct Grading {
    // The table initialises these fields by position, so their order must match the table's column
    // order, with monochrome sitting between brightness and the shadow tint.
    float gain_r, gain_g, gain_b, saturation, contrast, brightness;
    uint8_t monochrome;
    int32_t shadow_r, shadow_g, shadow_b, highlight_r, highlight_g, highlight_b;
    int32_t black_lift, white_offset, grain_amount;
    float vignette_strength;
};

// Copies the per-look grading fields and gives every other field a neutral value: mono tints of 1,
// the identity matrix, no S-curve, no leak, halation strength 0 and aberration 0. Because
// apply_table_look runs halation and aberration only for values above 0, a record built by look
// alone is graded and nothing more. The halation threshold 200 and white tint are only defaults
// for a record whose halation strength is set later.
constexpr FilmParams look(const Grading& g) {
    return FilmParams{
        .gain_r = g.gain_r,
        .gain_g = g.gain_g,
        .gain_b = g.gain_b,
        .saturation = g.saturation,
        .contrast = g.contrast,
        .brightness = g.brightness,
        .shadow_tint_r = g.shadow_r,
        .shadow_tint_g = g.shadow_g,
        .shadow_tint_b = g.shadow_b,
        .highlight_tint_r = g.highlight_r,
        .highlight_tint_g = g.highlight_g,
        .highlight_tint_b = g.highlight_b,
        .black_lift = g.black_lift,
        .white_offset = g.white_offset,
        .grain_amount = g.grain_amount,
        .vignette_strength = g.vignette_strength,
        .mono_tint_r = 1,
        .mono_tint_g = 1,
        .mono_tint_b = 1,
        .color_matrix = IDENTITY_MATRIX,
        .s_curve_mix = 0,
        .leak_color_r = 0,
        .leak_color_g = 0,
        .leak_color_b = 0,
        .halation_strength = 0,
        .halation_threshold = 200,
        .halation_tint_r = 255,
        .halation_tint_g = 255,
        .halation_tint_b = 255,
        .aberration_px = 0,
        .leak_corner = 0,
        .monochrome = g.monochrome,
    };
}

// Each with_ helper takes the record by value, changes one group of fields and returns it. They
// can therefore nest inside a constant table entry, for example
// with_halation(with_matrix(look(...))) for M-Cinestill.
constexpr FilmParams with_matrix(FilmParams p, const Matrix& m) {
    p.color_matrix = m;
    return p;
}

constexpr FilmParams with_mono_tint(FilmParams p, float r, float g, float b) {
    p.mono_tint_r = r;
    p.mono_tint_g = g;
    p.mono_tint_b = b;
    return p;
}

// The arguments are strength, threshold, then the R, G, B tint. M-Halation passes 170, 175, 255,
// 100, 45, so its glow is strongest in red.
constexpr FilmParams with_halation(FilmParams p, int32_t strength, int32_t threshold, int32_t r,
                                   int32_t g, int32_t b) {
    p.halation_strength = strength;
    p.halation_threshold = threshold;
    p.halation_tint_r = r;
    p.halation_tint_g = g;
    p.halation_tint_b = b;
    return p;
}

constexpr FilmParams with_s_curve(FilmParams p, float mix) {
    p.s_curve_mix = mix;
    return p;
}

// The corner byte is stored as given. This file does not read it or limit its range.
constexpr FilmParams with_leak(FilmParams p, uint32_t r, uint32_t g, uint32_t b, uint8_t corner) {
    p.leak_color_r = r;
    p.leak_color_g = g;
    p.leak_color_b = b;
    p.leak_corner = corner;
    return p;
}

constexpr FilmParams with_aberration(FilmParams p, int32_t px) {
    p.aberration_px = px;
    return p;
}

// Pairs a look name with its finished record. Lookup compares only the name.
struct Entry {
    std::string_view name;
    FilmParams params;
};

// clang-format off
//                 gains              sat   contr bright mono  shadow tint   highlight tint  lift  white grain vignette
constexpr Entry LOOKS[] = {
    {"M-Gold",       look({1.12f, 1.0f, 0.8f,   1.3f,  1.08f, 1.03f, 0,  30, 20,  5,   0,  0,   0,  18, -12, 14, 0.45f})},
    {"M-Vivid",      with_matrix(
                     look({0.98f, 1.0f, 1.03f,  1.85f, 1.5f,  1.0f,  0,   0,  0,  0,   0,  0,   0,   0,   0,  2, 0.05f}),
                     {1.12f, -0.07f, -0.05f, -0.06f, 1.12f, -0.06f, -0.05f, -0.07f, 1.12f})},
    {"M-Natural",    look({0.92f, 1.02f, 1.08f, 1.2f,  1.1f,  1.0f,  0,   5, 18, 14,   0,  0,   0,  12,  -8, 10, 0.4f})},
    {"M-Morvelan",   look({1.1f, 0.97f, 1.0f,   1.26f, 1.04f, 1.02f, 0,  12,  6, 40,   0,  0,   0,  20,  -6,  6, 0.18f})},
    {"M-MonoX",      look({0.25f, 0.6f, 0.15f,  0.0f,  1.45f, 1.03f, 1,   0,  0,  0,   0,  0,   0,   0,   0, 16, 0.3f})},
    {"M-Portra",     look({1.05f, 1.0f, 0.94f,  1.08f, 0.95f, 1.02f, 0,   8,  4,  0,   0,  0,   0,  10, -10,  8, 0.15f})},
    {"M-Cinestill",  with_halation(with_matrix(
                     look({0.94f, 1.0f, 1.12f,  1.15f, 1.15f, 1.0f,  0,   0, 10, 24,   0,  0,   0,   6,  -4, 12, 0.25f}),
                     {0.98f, 0.0f, 0.02f, 0.0f, 0.97f, 0.03f, 0.05f, 0.08f, 0.9f}),
                     130, 200, 255, 60, 40)},
    {"M-Cross",      with_matrix(
                     look({1.1f, 1.05f, 0.9f,   1.6f,  1.4f,  1.0f,  0,   0, 10, 30,   0,  0,   0,   0,   0, 12, 0.2f}),
                     {0.92f, 0.14f, -0.06f, 0.0f, 0.94f, 0.1f, 0.06f, 0.0f, 0.98f})},
    {"M-Faded",      look({1.06f, 1.0f, 0.9f,   0.82f, 0.82f, 1.02f, 0,  20, 14,  6,   0,  0,   0,  35, -15, 10, 0.3f})},
    {"M-Bleach",     look({0.98f, 1.0f, 1.02f,  0.45f, 1.5f,  1.02f, 0,   0,  0,  4,   0,  0,   0,   0,   0, 14, 0.2f})},
    {"M-Sepia",      with_mono_tint(
                     look({0.3f, 0.59f, 0.11f,  0.0f,  1.1f,  1.02f, 1,   0,  0,  0,   0,  0,   0,   8,  -6, 12, 0.3f}),
                     1.15f, 1.0f, 0.72f)},
    {"M-Cyano",      with_mono_tint(
                     look({0.3f, 0.59f, 0.11f,  0.0f,  1.15f, 1.0f,  1,   0,  0,  0,   0,  0,   0,   6,   0,  8, 0.25f}),
                     0.62f, 0.9f, 1.25f)},
    {"M-Noir",       look({0.3f, 0.59f, 0.11f,  0.0f,  1.7f,  1.0f,  1,   0,  0,  0,   0,  0,   0,   0,   0, 10, 0.45f})},
    {"M-Teal",       look({1.08f, 0.99f, 0.96f, 1.2f,  1.18f, 1.0f,  0,   0, 14, 26,   0,  0,   0,   6,  -4,  6, 0.22f})},
    {"M-Lomo",       look({1.06f, 1.02f, 1.0f,  1.7f,  1.35f, 1.0f,  0,   6,  4, 18,   0,  0,   0,   4,  -6, 16, 0.65f})},
    {"M-Fuji",       with_matrix(
                     look({0.98f, 1.04f, 1.06f, 1.55f, 1.25f, 1.0f,  0,   0,  8,  6,   0,  0,   0,   0,  -6,  4, 0.12f}),
                     {1.06f, -0.03f, -0.03f, -0.02f, 1.1f, -0.08f, -0.02f, -0.06f, 1.08f})},
    {"M-Selenium",   with_mono_tint(
                     look({0.3f, 0.59f, 0.11f,  0.0f,  1.3f,  1.0f,  1,   0,  0,  0,   0,  0,   0,   0,   0,  8, 0.28f}),
                     0.94f, 0.96f, 1.1f)},
    {"M-Platinum",   with_mono_tint(
                     look({0.3f, 0.59f, 0.11f,  0.0f,  0.92f, 1.02f, 1,   0,  0,  0,   0,  0,   0,  14,  -8,  6, 0.2f}),
                     1.08f, 1.02f, 0.9f)},
    {"M-Infrared",   with_matrix(
                     look({1.0f, 1.0f, 1.0f,    1.45f, 1.2f,  1.0f,  0,   0,  0,  0,   0,  0,   0,   0,  -6,  8, 0.2f}),
                     {0.1f, 0.9f, 0.1f, 0.85f, 0.15f, 0.05f, 0.05f, 0.1f, 0.7f})},
    {"M-SplitTone",  look({1.0f, 1.0f, 1.0f,    1.1f,  1.12f, 1.0f,  0, -14,  4, 24,  22,  8, -18,   0,   0,  6, 0.18f})},
    {"M-Kodachrome", with_matrix(
                     look({1.08f, 0.98f, 0.96f, 1.35f, 1.22f, 1.0f,  0,   0,  0, 12,  14,  6,  -8,   0,  -6,  8, 0.22f}),
                     {1.08f, -0.04f, -0.04f, -0.03f, 1.05f, -0.02f, -0.02f, -0.04f, 1.06f})},
    {"M-Polaroid",   look({0.96f, 1.02f, 1.04f, 1.05f, 0.88f, 1.03f, 0,   0, 14, 20,  12,  6,   0,  40, -12, 10, 0.45f})},
    {"M-Matrix",     with_matrix(
                     look({0.9f, 1.1f, 0.92f,   1.1f,  1.2f,  1.0f,  0,   0, 12,  0,   0, 16,  -6,   4,  -4,  8, 0.28f}),
                     {0.85f, 0.15f, 0.0f, 0.1f, 0.95f, 0.1f, 0.0f, 0.18f, 0.82f})},
    {"M-Cine",       with_s_curve(
                     look({1.0f, 1.0f, 1.0f,    1.08f, 1.0f,  1.0f,  0,  -8,  2, 12,  10,  4,  -8,   0,   0,  6, 0.18f}),
                     0.55f)},
    {"M-Leak",       with_leak(
                     look({1.05f, 1.0f, 0.95f,  1.1f,  1.02f, 1.0f,  0,   6,  2,  0,   0,  0,   0,  12,  -4,  8, 0.15f}),
                     160, 70, 30, 1)},
    {"M-Halation",   with_halation(
                     look({1.0f, 1.0f, 1.02f,   1.12f, 1.15f, 1.0f,  0,   0,  0,  0,   0,  0,   0,   0,   0,  6, 0.18f}),
                     170, 175, 255, 100, 45)},
    {"M-CA",         with_aberration(
                     look({1.02f, 1.0f, 1.02f,  1.2f,  1.1f,  1.0f,  0,   0,  0,  0,   0,  0,   0,   0,   0,  6, 0.3f}),
                     8)},
};
// clang-format on

static_assert(std::size(LOOKS) == LOOK_COUNT - 1);

// Places the 27 table names at indices 0..26 in table order, then "VHS" at index 27. The
// static_assert above guarantees that the loop leaves exactly the last slot for "VHS".
constexpr std::array<std::string_view, LOOK_COUNT> names_in_display_order() {
    std::array<std::string_view, LOOK_COUNT> names{};
    for (std::size_t i = 0; i < std::size(LOOKS); ++i) names[i] = LOOKS[i].name;
    names[LOOK_COUNT - 1] = "VHS";
    return names;
}

}  // namespace

// The initialiser is a constant expression, so the array holds its names before any dynamic
// initialisation in other files can read it.
const std::array<std::string_view, LOOK_COUNT> FILTER_NAMES = names_in_display_order();

// A linear search over the 27 entries that returns the first entry with an equal name. The record
// is returned by value, so callers cannot change the table.
std::optional<FilmParams> film_params_for(std::string_view name) {
    const auto found =
        std::find_if(std::begin(LOOKS), std::end(LOOKS), [&](const Entry& e) { return e.name == name; });
    // "VHS" has no entry in LOOKS, so it also ends here. resolve_look handles that name before
    // calling this function.
    if (found == std::end(LOOKS)) return std::nullopt;
    return found->params;
}

}  // namespace morvelan
