// A 256-entry byte table: entry i is the output for input code value i.
#pragma once

#include <array>
#include <cstdint>

namespace morvelan {

using ByteCurve = std::array<uint8_t, 256>;

}  // namespace morvelan
