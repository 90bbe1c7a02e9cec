// Resolving a look name: "VHS" exactly, else the look table, else nothing.
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/look.h"
#include "engine/looks/look_table.h"

namespace morvelan {
namespace {

using namespace std::string_view_literals;

TEST(ResolveLook, VhsSelectsTheVhsLook) {
    const auto look = resolve_look("VHS");
    ASSERT_TRUE(look.has_value());
    EXPECT_TRUE(std::holds_alternative<VhsLook>(*look));
}

TEST(ResolveLook, TableNamesCarryTheirRecord) {
    for (std::size_t k = 0; k + 1 < FILTER_NAMES.size(); ++k) {
        const auto look = resolve_look(FILTER_NAMES[k]);
        ASSERT_TRUE(look.has_value()) << FILTER_NAMES[k];
        ASSERT_TRUE(std::holds_alternative<FilmParams>(*look)) << FILTER_NAMES[k];
        const FilmParams expected = *film_params_for(FILTER_NAMES[k]);
        const FilmParams& carried = std::get<FilmParams>(*look);
        // Same 40 values, compared bit for bit (the record has only padding
        // after its last byte, which a value copy need not preserve).
        EXPECT_EQ(std::memcmp(&carried, &expected, offsetof(FilmParams, monochrome) + 1), 0)
            << FILTER_NAMES[k];
    }
    const auto gold = resolve_look("M-Gold");
    ASSERT_TRUE(gold.has_value());
    EXPECT_EQ(std::bit_cast<uint32_t>(std::get<FilmParams>(*gold).gain_r), std::bit_cast<uint32_t>(1.12f));
}

TEST(ResolveLook, OtherNamesGiveNoSuchLook) {
    for (const auto name : {"vhs"sv, "Vhs"sv, "vHS"sv, "VHs"sv, "ABC"sv, "VH"sv, "V"sv, ""sv, "VHS "sv,
                            " VHS"sv, "VHSX"sv, "VHS\0"sv, "\0VHS"sv, "V\0S"sv, "M-gold"sv, "m-gold"sv,
                            "M-GOLD"sv, "M-Gold "sv, "M-"sv, "M-C"sv}) {
        EXPECT_FALSE(resolve_look(name).has_value())
            << "\"" << std::string(name) << "\" (" << name.size() << " bytes)";
    }
}

}  // namespace
}  // namespace morvelan
