// The look table against an independent transcription of its values, the
// display order of the names, and the exact-match rule of the lookup.
#include "engine/looks/look_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvelan {
namespace {

// ---------------------------------------------------------------------------
// Expected values, written down as decimals. A decimal stands for the float
// nearest to it, which strtof gives (correctly rounded).

struct LookRow {
    const char* name;
    // Byte count of the name, written by hand rather than taken from strlen, so
    // DisplayOrderWithVhsLast checks each FILTER_NAMES size against a count kept apart from the
    // name string.
    std::size_t length;
    // gain_r gain_g gain_b saturation contrast brightness monochrome
    const char* gains;
    // shadow_tint r g b, highlight_tint r g b, black_lift, white_offset, grain_amount, vignette_strength
    const char* tones;
};

// clang-format off
constexpr LookRow LOOK_ROWS[] = {
    {"M-Gold",        6, "1.12 1 0.8 1.3 1.08 1.03 0",     "30 20 5 0 0 0 18 -12 14 0.45"},
    {"M-Vivid",       7, "0.98 1 1.03 1.85 1.5 1 0",       "0 0 0 0 0 0 0 0 2 0.05"},
    {"M-Natural",     9, "0.92 1.02 1.08 1.2 1.1 1 0",     "5 18 14 0 0 0 12 -8 10 0.4"},
    {"M-Morvelan",   10, "1.1 0.97 1 1.26 1.04 1.02 0",    "12 6 40 0 0 0 20 -6 6 0.18"},
    {"M-MonoX",       7, "0.25 0.6 0.15 0 1.45 1.03 1",    "0 0 0 0 0 0 0 0 16 0.3"},
    {"M-Portra",      8, "1.05 1 0.94 1.08 0.95 1.02 0",   "8 4 0 0 0 0 10 -10 8 0.15"},
    {"M-Cinestill",  11, "0.94 1 1.12 1.15 1.15 1 0",      "0 10 24 0 0 0 6 -4 12 0.25"},
    {"M-Cross",       7, "1.1 1.05 0.9 1.6 1.4 1 0",       "0 10 30 0 0 0 0 0 12 0.2"},
    {"M-Faded",       7, "1.06 1 0.9 0.82 0.82 1.02 0",    "20 14 6 0 0 0 35 -15 10 0.3"},
    {"M-Bleach",      8, "0.98 1 1.02 0.45 1.5 1.02 0",    "0 0 4 0 0 0 0 0 14 0.2"},
    {"M-Sepia",       7, "0.3 0.59 0.11 0 1.1 1.02 1",     "0 0 0 0 0 0 8 -6 12 0.3"},
    {"M-Cyano",       7, "0.3 0.59 0.11 0 1.15 1 1",       "0 0 0 0 0 0 6 0 8 0.25"},
    {"M-Noir",        6, "0.3 0.59 0.11 0 1.7 1 1",        "0 0 0 0 0 0 0 0 10 0.45"},
    {"M-Teal",        6, "1.08 0.99 0.96 1.2 1.18 1 0",    "0 14 26 0 0 0 6 -4 6 0.22"},
    {"M-Lomo",        6, "1.06 1.02 1 1.7 1.35 1 0",       "6 4 18 0 0 0 4 -6 16 0.65"},
    {"M-Fuji",        6, "0.98 1.04 1.06 1.55 1.25 1 0",   "0 8 6 0 0 0 0 -6 4 0.12"},
    {"M-Selenium",   10, "0.3 0.59 0.11 0 1.3 1 1",        "0 0 0 0 0 0 0 0 8 0.28"},
    {"M-Platinum",   10, "0.3 0.59 0.11 0 0.92 1.02 1",    "0 0 0 0 0 0 14 -8 6 0.2"},
    {"M-Infrared",   10, "1 1 1 1.45 1.2 1 0",             "0 0 0 0 0 0 0 -6 8 0.2"},
    {"M-SplitTone",  11, "1 1 1 1.1 1.12 1 0",             "-14 4 24 22 8 -18 0 0 6 0.18"},
    {"M-Kodachrome", 12, "1.08 0.98 0.96 1.35 1.22 1 0",   "0 0 12 14 6 -8 0 -6 8 0.22"},
    {"M-Polaroid",   10, "0.96 1.02 1.04 1.05 0.88 1.03 0", "0 14 20 12 6 0 40 -12 10 0.45"},
    {"M-Matrix",      8, "0.9 1.1 0.92 1.1 1.2 1 0",       "0 12 0 0 16 -6 4 -4 8 0.28"},
    {"M-Cine",        6, "1 1 1 1.08 1 1 0",               "-8 2 12 10 4 -8 0 0 6 0.18"},
    {"M-Leak",        6, "1.05 1 0.95 1.1 1.02 1 0",       "6 2 0 0 0 0 12 -4 8 0.15"},
    {"M-Halation",   10, "1 1 1.02 1.12 1.15 1 0",         "0 0 0 0 0 0 0 0 6 0.18"},
    {"M-CA",          4, "1.02 1 1.02 1.2 1.1 1 0",        "0 0 0 0 0 0 0 0 6 0.3"},
};

// One look's replacement for a group of fields that expected_record otherwise fills with defaults;
// field selects the group in apply_override, and values carries exactly as many numbers as that
// group has members.
struct Override {
    const char* look;
    const char* field;
    const char* values;  // one decimal per field entry
};

// Applied in this order after the defaults. A look may appear more than once, as M-Cinestill does
// with a matrix and a halation entry, and looks not listed keep every default.
constexpr Override OVERRIDES[] = {
    // Mono tints of the toned monochrome looks.
    {"M-Sepia",      "mono_tint", "1.15 1 0.72"},
    {"M-Cyano",      "mono_tint", "0.62 0.9 1.25"},
    {"M-Selenium",   "mono_tint", "0.94 0.96 1.1"},
    {"M-Platinum",   "mono_tint", "1.08 1.02 0.9"},
    // Colour matrices, row by row.
    {"M-Vivid",      "color_matrix", "1.12 -0.07 -0.05  -0.06 1.12 -0.06  -0.05 -0.07 1.12"},
    {"M-Cinestill",  "color_matrix", "0.98 0 0.02  0 0.97 0.03  0.05 0.08 0.9"},
    {"M-Cross",      "color_matrix", "0.92 0.14 -0.06  0 0.94 0.1  0.06 0 0.98"},
    {"M-Fuji",       "color_matrix", "1.06 -0.03 -0.03  -0.02 1.1 -0.08  -0.02 -0.06 1.08"},
    {"M-Infrared",   "color_matrix", "0.1 0.9 0.1  0.85 0.15 0.05  0.05 0.1 0.7"},
    {"M-Kodachrome", "color_matrix", "1.08 -0.04 -0.04  -0.03 1.05 -0.02  -0.02 -0.04 1.06"},
    {"M-Matrix",     "color_matrix", "0.85 0.15 0  0.1 0.95 0.1  0 0.18 0.82"},
    // The remaining values away from the defaults.
    {"M-Cinestill",  "halation", "130 200 255 60 40"},
    {"M-Cine",       "s_curve_mix", "0.55"},
    {"M-Leak",       "leak", "160 70 30 1"},
    {"M-Halation",   "halation", "170 175 255 100 45"},
    {"M-CA",         "aberration_px", "8"},
};
// clang-format on

constexpr std::size_t TABLE_LOOKS = std::size(LOOK_ROWS);

// Splits on single spaces only and drops empty pieces, so the double spaces between matrix rows
// add no empty tokens: "1 0  0" gives {"1", "0", "0"}. Tabs and other bytes stay inside a token,
// and the text must end with a zero byte.
std::vector<std::string> tokens(const char* text) {
    std::vector<std::string> out;
    std::string current;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!current.empty()) out.push_back(current);
            current.clear();
            if (*p == '\0') return out;
        } else {
            current += *p;
        }
    }
}

// Parses one decimal as the nearest float and fails the running test, without stopping it, when
// strtof reports a range error or leaves characters unread; the parsed value is returned either
// way.
float decimal_to_float(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    EXPECT_EQ(errno, 0) << text;
    EXPECT_EQ(*end, '\0') << text;
    // Reading the decimal as a double first and narrowing it gives the same
    // float for every value of the table (no double rounding).
    EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(std::strtod(text.c_str(), nullptr))),
              std::bit_cast<uint32_t>(value))
        << text;
    return value;
}

// Parses a base-10 integer, signed as in "-12", and fails the test if any character is left over;
// errno is not consulted here.
long decimal_to_integer(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    EXPECT_EQ(*end, '\0') << text;
    return value;
}

// Every token goes through decimal_to_float, so list values meet the same full-consumption and
// rounding checks as single ones.
std::vector<float> float_list(const char* text) {
    std::vector<float> out;
    for (const auto& token : tokens(text)) out.push_back(decimal_to_float(token));
    return out;
}

// Integer counterpart of float_list, used for the halation, leak and aberration groups.
std::vector<long> integer_list(const char* text) {
    std::vector<long> out;
    for (const auto& token : tokens(text)) out.push_back(decimal_to_integer(token));
    return out;
}

// Writes one override into the record. A failed ASSERT_EQ on the token count returns from this
// function only, leaving that group as it was, and an unrecognised field name fails the test
// through FAIL().
void apply_override(FilmParams& p, const Override& o) {
    const std::string_view field = o.field;
    if (field == "mono_tint") {
        const auto v = float_list(o.values);
        ASSERT_EQ(v.size(), 3u);
        p.mono_tint_r = v[0];
        p.mono_tint_g = v[1];
        p.mono_tint_b = v[2];
    } else if (field == "color_matrix") {
        const auto v = float_list(o.values);
        ASSERT_EQ(v.size(), 9u);
        // Entries go in reading order, so the first three decimals of an override form the first
        // matrix row.
        for (std::size_t i = 0; i < 9; ++i) p.color_matrix[i] = v[i];
    } else if (field == "halation") {
        const auto v = integer_list(o.values);
        ASSERT_EQ(v.size(), 5u);
        // The five integers are strength, threshold, then red, green and blue tint: M-Cinestill's
        // "130 200 255 60 40" gives strength 130, threshold 200 and tint 255, 60, 40.
        p.halation_strength = static_cast<int32_t>(v[0]);
        p.halation_threshold = static_cast<int32_t>(v[1]);
        p.halation_tint_r = static_cast<int32_t>(v[2]);
        p.halation_tint_g = static_cast<int32_t>(v[3]);
        p.halation_tint_b = static_cast<int32_t>(v[4]);
    } else if (field == "s_curve_mix") {
        const auto v = float_list(o.values);
        ASSERT_EQ(v.size(), 1u);
        p.s_curve_mix = v[0];
    } else if (field == "leak") {
        const auto v = integer_list(o.values);
        ASSERT_EQ(v.size(), 4u);
        p.leak_color_r = static_cast<uint32_t>(v[0]);
        p.leak_color_g = static_cast<uint32_t>(v[1]);
        p.leak_color_b = static_cast<uint32_t>(v[2]);
        // The fourth integer is the corner, narrowed to uint8_t: M-Leak's "160 70 30 1" gives
        // colour 160, 70, 30 and corner 1.
        p.leak_corner = static_cast<uint8_t>(v[3]);
    } else if (field == "aberration_px") {
        const auto v = integer_list(o.values);
        ASSERT_EQ(v.size(), 1u);
        p.aberration_px = static_cast<int32_t>(v[0]);
    } else {
        FAIL() << "unknown override field " << field;
    }
}

// Builds the record a look should have from its row alone: value-initialised to zeros, then the
// seven gains and ten tones, then the defaults, then every matching override, so an override
// always replaces a default.
FilmParams expected_record(const LookRow& row) {
    FilmParams p{};
    const auto gains = tokens(row.gains);
    // tokens.at below throws std::out_of_range on a short row; this expectation reports the
    // miscount with the look's name before that happens.
    EXPECT_EQ(gains.size(), 7u) << row.name;
    p.gain_r = decimal_to_float(gains.at(0));
    p.gain_g = decimal_to_float(gains.at(1));
    p.gain_b = decimal_to_float(gains.at(2));
    p.saturation = decimal_to_float(gains.at(3));
    p.contrast = decimal_to_float(gains.at(4));
    p.brightness = decimal_to_float(gains.at(5));
    // The seventh gains token is the monochrome flag, 0 or 1 in the table, read as an integer
    // rather than a float.
    p.monochrome = static_cast<uint8_t>(decimal_to_integer(gains.at(6)));

    const auto tones = tokens(row.tones);
    EXPECT_EQ(tones.size(), 10u) << row.name;
    p.shadow_tint_r = static_cast<int32_t>(decimal_to_integer(tones.at(0)));
    p.shadow_tint_g = static_cast<int32_t>(decimal_to_integer(tones.at(1)));
    p.shadow_tint_b = static_cast<int32_t>(decimal_to_integer(tones.at(2)));
    p.highlight_tint_r = static_cast<int32_t>(decimal_to_integer(tones.at(3)));
    p.highlight_tint_g = static_cast<int32_t>(decimal_to_integer(tones.at(4)));
    p.highlight_tint_b = static_cast<int32_t>(decimal_to_integer(tones.at(5)));
    p.black_lift = static_cast<int32_t>(decimal_to_integer(tones.at(6)));
    p.white_offset = static_cast<int32_t>(decimal_to_integer(tones.at(7)));
    p.grain_amount = static_cast<int32_t>(decimal_to_integer(tones.at(8)));
    // The only float among the tones; the other nine are integers.
    p.vignette_strength = decimal_to_float(tones.at(9));

    // Defaults of every other field.
    p.mono_tint_r = decimal_to_float("1");
    p.mono_tint_g = decimal_to_float("1");
    p.mono_tint_b = decimal_to_float("1");
    // The defaults go through the same float parsing as the table values, so they are compared bit
    // for bit on equal terms; the off-diagonal identity entries are +0.
    const auto identity = float_list("1 0 0  0 1 0  0 0 1");
    for (std::size_t i = 0; i < 9; ++i) p.color_matrix[i] = identity[i];
    p.s_curve_mix = decimal_to_float("0");
    p.leak_color_r = 0;
    p.leak_color_g = 0;
    p.leak_color_b = 0;
    p.halation_strength = 0;
    // Non-zero defaults: a look without a halation override must still carry threshold 200 and
    // tint 255, 255, 255, with strength 0.
    p.halation_threshold = 200;
    p.halation_tint_r = 255;
    p.halation_tint_g = 255;
    p.halation_tint_b = 255;
    p.aberration_px = 0;
    p.leak_corner = 0;

    // Matching by exact name, as the lookup under test does; overrides run last so they replace
    // the defaults set above.
    for (const auto& o : OVERRIDES)
        if (std::string_view(o.look) == row.name) apply_override(p, o);
    return p;
}

// ---------------------------------------------------------------------------
// Field-by-field comparison with exact float bits.

struct FieldValue {
    std::string name;
    // Selects how shown prints bits: as a float with its hex pattern, or as a signed 32-bit
    // integer.
    bool is_float;
    uint32_t bits;  // float bits, or the integer's value as 32 bits
};

// Flattens a record into named values in a fixed order, so two records compare position by
// position. Floats keep their exact bit pattern, so +0 and -0 differ; integers of every width are
// widened to int64_t and cut to their low 32 bits.
std::vector<FieldValue> fields_of(const FilmParams& p) {
    std::vector<FieldValue> out;
    auto f = [&](std::string name, float v) {
        out.push_back({std::move(name), true, std::bit_cast<uint32_t>(v)});
    };
    auto i = [&](std::string name, int64_t v) {
        // Conversion to uint32_t is modulo 2^32: a white_offset of -12 is stored as 4294967284,
        // and shown prints it back as -12.
        out.push_back({std::move(name), false, static_cast<uint32_t>(v)});
    };
    f("gain_r", p.gain_r);
    f("gain_g", p.gain_g);
    f("gain_b", p.gain_b);
    f("saturation", p.saturation);
    f("contrast", p.contrast);
    f("brightness", p.brightness);
    i("shadow_tint_r", p.shadow_tint_r);
    i("shadow_tint_g", p.shadow_tint_g);
    i("shadow_tint_b", p.shadow_tint_b);
    i("highlight_tint_r", p.highlight_tint_r);
    i("highlight_tint_g", p.highlight_tint_g);
    i("highlight_tint_b", p.highlight_tint_b);
    i("black_lift", p.black_lift);
    i("white_offset", p.white_offset);
    i("grain_amount", p.grain_amount);
    f("vignette_strength", p.vignette_strength);
    f("mono_tint_r", p.mono_tint_r);
    f("mono_tint_g", p.mono_tint_g);
    f("mono_tint_b", p.mono_tint_b);
    // Nine entries named color_matrix[0] to color_matrix[8], in the record's own order.
    for (std::size_t k = 0; k < 9; ++k) f("color_matrix[" + std::to_string(k) + "]", p.color_matrix[k]);
    f("s_curve_mix", p.s_curve_mix);
    i("leak_color_r", p.leak_color_r);
    i("leak_color_g", p.leak_color_g);
    i("leak_color_b", p.leak_color_b);
    i("halation_strength", p.halation_strength);
    i("halation_threshold", p.halation_threshold);
    i("halation_tint_r", p.halation_tint_r);
    i("halation_tint_g", p.halation_tint_g);
    i("halation_tint_b", p.halation_tint_b);
    i("aberration_px", p.aberration_px);
    i("leak_corner", p.leak_corner);
    i("monochrome", p.monochrome);
    return out;
}

// %.9g gives enough significant digits to tell any two floats apart, and the hex pattern shows
// sign and last-bit differences directly; integers are read back as int32_t so negative tints and
// offsets print with their sign.
std::string shown(const FieldValue& v) {
    char text[64];
    if (v.is_float)
        std::snprintf(text, sizeof text, "%.9g (0x%08x)", static_cast<double>(std::bit_cast<float>(v.bits)),
                      v.bits);
    else
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(v.bits));
    return text;
}

void expect_same_record(const FilmParams& actual, const FilmParams& expected, std::string_view look) {
    const auto a = fields_of(actual);
    const auto e = fields_of(expected);
    // The count fields_of produces: 6 gains and factors, 9 integer tones, vignette, 3 mono tints,
    // 9 matrix entries, s-curve mix, 3 leak colours, 5 halation values, aberration, corner and
    // monochrome.
    ASSERT_EQ(a.size(), 40u);
    // Every field is checked rather than stopping at the first mismatch, and each failure names
    // the look, the field and both values.
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(a[k].bits, e[k].bits)
            << look << " " << a[k].name << ": got " << shown(a[k]) << ", expected " << shown(e[k]);
}

// Linear search by exact bytes; string_view equality compares sizes too, so a name with a trailing
// or embedded zero byte never matches a table name.
std::optional<std::size_t> table_index(std::string_view name) {
    for (std::size_t k = 0; k < TABLE_LOOKS; ++k)
        if (name == LOOK_ROWS[k].name) return k;
    return std::nullopt;
}

// The lookup of `name` gives the record of the table look of exactly that
// name, and no such look for anything else.
void expect_lookup(std::string_view name, std::string_view why) {
    const auto found = film_params_for(name);
    const auto index = table_index(name);
    // Failure label: the name in quotes, its byte count and the reason the case was chosen; zero
    // and other control bytes are appended raw.
    std::string shown_name(1, '"');
    shown_name.append(name).append("\" (").append(std::to_string(name.size()));
    shown_name.append(" bytes, ").append(why).append(")");
    // The test's own table decides the expectation, so a probe that happens to be another look's
    // full name, such as the prefix "M-Cine" of "M-Cinestill", is checked for that look's record
    // instead of being reported as wrongly found.
    if (!index) {
        EXPECT_FALSE(found.has_value()) << shown_name << " must name no look";
        return;
    }
    // ASSERT returns from this helper only, so the calling loop goes on to its next name.
    ASSERT_TRUE(found.has_value()) << shown_name << " must name a look";
    expect_same_record(*found, expected_record(LOOK_ROWS[*index]), name);
}

// ---------------------------------------------------------------------------

TEST(LookTable, EveryTableLookHoldsItsFortyValues) {
    for (const auto& row : LOOK_ROWS) {
        // Adds the look name to every failure raised in this iteration, including those inside
        // expected_record and its parsing helpers.
        SCOPED_TRACE(row.name);
        const auto found = film_params_for(row.name);
        // A missing look ends the whole test here, since ASSERT_TRUE returns from the test body.
        ASSERT_TRUE(found.has_value());
        expect_same_record(*found, expected_record(row), row.name);
    }
}

TEST(LookTable, FloatsAreTheFloatsNearestTheDecimals) {
    // 0.92 stands for 0.920000016689300537109375.
    EXPECT_EQ(std::bit_cast<uint32_t>(film_params_for("M-Natural")->gain_r), 0x3F6B851Fu);
    const auto gold = film_params_for("M-Gold")->color_matrix;
    // 0x3F800000 is the IEEE single-precision pattern of 1.0 and 0 is +0.0; M-Gold has no matrix
    // override, so its matrix must be the identity bit for bit.
    const uint32_t identity_bits[9] = {0x3F800000u, 0, 0, 0, 0x3F800000u, 0, 0, 0, 0x3F800000u};
    for (std::size_t k = 0; k < 9; ++k) EXPECT_EQ(std::bit_cast<uint32_t>(gold[k]), identity_bits[k]) << k;
    // Negative matrix entries keep their sign; zero entries are +0.
    EXPECT_EQ(std::bit_cast<uint32_t>(film_params_for("M-Vivid")->color_matrix[1]),
              std::bit_cast<uint32_t>(-0.07f));
    EXPECT_EQ(std::bit_cast<uint32_t>(film_params_for("M-Matrix")->color_matrix[2]), 0u);
}

TEST(LookTable, TheTableTogetherHasTheStatedShape) {
    int monochrome = 0, matrix = 0, leak = 0, halation = 0, aberration = 0, s_curve = 0;
    for (const auto& row : LOOK_ROWS) {
        // The totals are recounted from the lookup's records, not from the test's table.
        const FilmParams p = *film_params_for(row.name);
        EXPECT_GT(p.vignette_strength, 0.0f) << row.name;
        EXPECT_GT(p.grain_amount, 0) << row.name;
        // A value comparison, unlike the bit comparison elsewhere, so a -0 entry would still count
        // as identity; only colour looks count towards matrix.
        const bool identity = p.color_matrix == std::array<float, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
        monochrome += p.monochrome == 1;
        matrix += p.monochrome == 0 && !identity;
        // The OR of the three channels is non-zero exactly when any channel is; in the table only
        // M-Leak has a leak colour.
        leak += (p.leak_color_r | p.leak_color_g | p.leak_color_b) != 0;
        halation += p.halation_strength > 0;
        aberration += p.aberration_px > 0;
        s_curve += p.s_curve_mix != 0.0f;
        // No look may have both a positive halation strength and a positive aberration_px.
        EXPECT_FALSE(p.halation_strength > 0 && p.aberration_px > 0) << row.name;
    }
    // Six rows have gains ending in 1 (M-MonoX, M-Sepia, M-Cyano, M-Noir, M-Selenium, M-Platinum);
    // the seven colour matrices, one leak, two halations (M-Cinestill, M-Halation), one aberration
    // and one s-curve come from the overrides.
    EXPECT_EQ(monochrome, 6);
    EXPECT_EQ(matrix, 7);
    EXPECT_EQ(leak, 1);
    EXPECT_EQ(halation, 2);
    EXPECT_EQ(aberration, 1);
    EXPECT_EQ(s_curve, 1);
}

TEST(LookTable, EachLookupReturnsAFreshEqualCopy) {
    auto first = film_params_for("M-Leak");
    ASSERT_TRUE(first.has_value());
    // Changes two fields of the first result, a leak channel set by the override and an identity
    // matrix entry, then expects a second lookup to come back unaffected.
    first->leak_color_r = 0;
    first->color_matrix[0] = 5.0f;
    // LOOK_ROWS[24] is the M-Leak row, counting from M-Gold at 0.
    expect_same_record(*film_params_for("M-Leak"), expected_record(LOOK_ROWS[24]), "M-Leak");
}

TEST(FilterNames, DisplayOrderWithVhsLast) {
    // The 27 table looks plus VHS, which comes last and has no table record.
    ASSERT_EQ(FILTER_NAMES.size(), 28u);
    for (std::size_t k = 0; k < TABLE_LOOKS; ++k) {
        // Positions are reported from 1, in display order.
        EXPECT_EQ(FILTER_NAMES[k], LOOK_ROWS[k].name) << "position " << k + 1;
        EXPECT_EQ(FILTER_NAMES[k].size(), LOOK_ROWS[k].length) << LOOK_ROWS[k].name;
    }
    EXPECT_EQ(FILTER_NAMES[27], "VHS");
    EXPECT_FALSE(film_params_for(FILTER_NAMES[27]).has_value());
}

TEST(FilterNames, NoDuplicatesAndAllAscii) {
    std::set<std::string_view> seen;
    for (const auto name : FILTER_NAMES) {
        // set::insert returns false in .second for a name already seen.
        EXPECT_TRUE(seen.insert(name).second) << name << " appears twice";
        // Every byte must be below 0x80, so names are plain ASCII.
        for (const char c : name) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << name;
    }
}

TEST(FilterNames, FirstTwentySevenAreExactlyTheTableLooks) {
    for (std::size_t k = 0; k < TABLE_LOOKS; ++k)
        EXPECT_TRUE(film_params_for(FILTER_NAMES[k]).has_value()) << FILTER_NAMES[k];
    // Every name the lookup accepts has 4 or 6 to 12 bytes and is among the
    // 27; the single-byte and length cases below cover the rest.
    for (std::size_t k = 0; k < TABLE_LOOKS; ++k) {
        const auto size = FILTER_NAMES[k].size();
        // M-CA is the only 4-byte name and M-Kodachrome the longest at 12; no name has 5 bytes.
        EXPECT_TRUE(size == 4 || (size >= 6 && size <= 12)) << FILTER_NAMES[k];
    }
}

TEST(LookupMatchRule, NamedCasesGiveNoSuchLook) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view name;
        const char* why;
    };
    // string_view literals keep embedded zero bytes in the size, so "M-Gold\0"sv is 7 bytes;
    // without sv the view would stop at the zero.
    const Case cases[] = {
        {"VHS"sv, "the VHS look has no table row"},
        {"m-gold"sv, "all lower case"},
        {"M-GOLD"sv, "all upper case"},
        {"M-gold"sv, "one letter's case changed"},
        {"m-Gold"sv, "prefix in lower case"},
        {"M-ca"sv, "short name in lower case"},
        {"M-"sv, "the prefix alone"},
        {"Gold"sv, "word without prefix"},
        {"Kodachrome"sv, "word without prefix"},
        {"CA"sv, "word without prefix"},
        {"-Gold"sv, "first byte dropped"},
        {"M-Gol"sv, "last byte dropped"},
        {"M-C"sv, "last byte dropped"},
        {"M-Kodachrom"sv, "last byte dropped"},
        {"M-Kodachromee"sv, "one byte more (13 bytes)"},
        {"M-KodachromeX"sv, "one byte more (13 bytes)"},
        {"M-CAX"sv, "one byte more (5 bytes)"},
        {"XM-Gold"sv, "one byte before"},
        {" M-Gold"sv, "leading space"},
        {"M-Gold "sv, "trailing space"},
        {"M-Gold\t"sv, "trailing tab"},
        {"M-Gold\n"sv, "trailing line feed"},
        {"M-Gold\0"sv, "trailing zero byte"},
        {"\0M-Gold"sv, "leading zero byte"},
        {"M-CA\0"sv, "trailing zero byte"},
        {"M-\0Gold"sv, "zero byte inside"},
        {"M_Gold"sv, "underscore for hyphen"},
        {"M Gold"sv, "space for hyphen"},
        {"M-Gold M-Vivid"sv, "two names"},
        {"M-GoldM-Gold"sv, "a name twice (12 bytes)"},
        {"M-Split Tone"sv, "inner space"},
        {"M-Splittone"sv, "inner case changed"},
        {"M-Gold\xc3\xa9"sv, "UTF-8 suffix"},
        {"\xef\xbb\xbfM-Gold"sv, "byte order mark before"},
        {""sv, "empty"},
        {"M"sv, "1 byte"},
        {"V"sv, "1 byte"},
        {"VH"sv, "2 bytes"},
        {"vhs"sv, "3 bytes"},
        {"M-G"sv, "3 bytes"},
        {"M-Go"sv, "4 bytes, not M-CA"},
        {"M-CB"sv, "4 bytes, not M-CA"},
        {"M-Co"sv, "4 bytes, not M-CA"},
        {"M-Cin"sv, "5 bytes"},
        {"M-Noi"sv, "5 bytes"},
        {"M-ABC"sv, "5 bytes"},
        {"M-Kodachrome-2"sv, "14 bytes"},
        {"M-Kodachrome M-Kodachrome"sv, "25 bytes"},
    };
    for (const auto& c : cases) {
        // Checked directly and again through expect_lookup, which also confirms the test's own
        // table has no row of that name.
        EXPECT_FALSE(film_params_for(c.name).has_value())
            << "\"" << std::string(c.name) << "\" (" << c.name.size() << " bytes, " << c.why << ")";
        expect_lookup(c.name, c.why);
    }
}

TEST(LookupMatchRule, ChangingTheCaseOfAnyLetterGivesNoSuchLook) {
    for (const auto& row : LOOK_ROWS) {
        const std::string name = row.name;
        std::string lower = name, upper = name;
        // Casting to unsigned char keeps bytes above 0x7F valid arguments to tolower and toupper.
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        expect_lookup(lower, "all lower case");
        expect_lookup(upper, "all upper case");
        // Flips one letter at a time: for M-CA this tries "m-CA", "M-cA" and "M-Ca"; isalpha skips
        // the hyphen.
        for (std::size_t k = 0; k < name.size(); ++k) {
            const unsigned char c = static_cast<unsigned char>(name[k]);
            if (!std::isalpha(c)) continue;
            std::string changed = name;
            changed[k] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
            EXPECT_FALSE(film_params_for(changed).has_value()) << changed;
        }
    }
}

TEST(LookupMatchRule, PrefixesSuffixesAndPaddingGiveNoSuchLook) {
    for (const auto& row : LOOK_ROWS) {
        const std::string name = row.name;
        // Drops the two-byte prefix, leaving for instance "Gold" or "CA".
        expect_lookup(name.substr(2), "word without prefix");
        for (std::size_t keep = 0; keep < name.size(); ++keep)
            expect_lookup(name.substr(0, keep), "proper prefix");
        for (std::size_t drop = 1; drop < name.size(); ++drop)
            expect_lookup(name.substr(drop), "proper suffix");
        for (const std::string& pad :
             {std::string(" "), std::string(1, '\0'), std::string("x"), std::string("\xff")}) {
            expect_lookup(name + pad, "one byte more");
            expect_lookup(pad + name, "one byte before");
        }
        expect_lookup(name + name, "name twice");
        // 200 extra bytes reach well past the longest name of 12 bytes.
        expect_lookup(name + std::string(200, 'a'), "long tail");
    }
    // Lengths of 13 and 4096 bytes, with no table name to match.
    expect_lookup(std::string(13, 'M'), "13 bytes");
    expect_lookup(std::string(4096, 'M'), "4096 bytes");
}

TEST(LookupMatchRule, EverySingleByteChangeGivesNoSuchLook) {
    for (const auto& row : LOOK_ROWS) {
        const std::string name = row.name;
        for (std::size_t k = 0; k < name.size(); ++k) {
            for (int b = 0; b < 256; ++b) {
                // Skips the unchanged byte, leaving 255 replacements per position.
                if (static_cast<unsigned char>(name[k]) == b) continue;
                std::string changed = name;
                changed[k] = static_cast<char>(b);
                // No two table names differ in one byte, so this is always
                // no such look; expect_lookup would catch a neighbour too.
                EXPECT_FALSE(film_params_for(changed).has_value())
                    << row.name << " with byte " << k << " set to " << b;
                // Confirms the claim above against the test's own table.
                EXPECT_FALSE(table_index(changed).has_value());
            }
        }
    }
}

TEST(LookupMatchRule, EveryShortOrLongLengthGivesNoSuchLook) {
    // Lengths the table names never have, filled from the start of each
    // table name (padded with its own bytes repeated).
    for (const auto& row : LOOK_ROWS) {
        // Repeats the name until it has at least 40 bytes: "M-CA" is appended nine times, and its
        // 5-byte cut is "M-CAM".
        std::string source = row.name;
        while (source.size() < 40) source += row.name;
        // None of these lengths is 4 or 6 to 12, the lengths table names have, so every cut must
        // name no look.
        for (const std::size_t length : {0u, 1u, 2u, 3u, 5u, 13u, 14u, 20u, 40u})
            expect_lookup(source.substr(0, length), "length without a table name");
    }
}

}  // namespace
}  // namespace morvelan
