/*
 * Checks only that the M-Gold look resolves to film parameters.
 */
#include "engine/look_table.h"

#include <gtest/gtest.h>

namespace morvelan {
namespace {

TEST(LookTable, Placeholder) { EXPECT_TRUE(film_params_for("M-Gold").has_value()); }

}  // namespace
}  // namespace morvelan
