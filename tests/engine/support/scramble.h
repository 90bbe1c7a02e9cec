// A small xorshift generator, so that test fixtures need no library one.
#pragma once

#include <cstdint>

namespace morvelan::testing {

struct Scramble {
    uint32_t s;  // never 0
    uint32_t next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 24); }
    uint32_t below(uint32_t n) { return next() % n; }
    int32_t between(int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(next() % static_cast<uint32_t>(hi - lo + 1));
    }
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }
};

}  // namespace morvelan::testing
