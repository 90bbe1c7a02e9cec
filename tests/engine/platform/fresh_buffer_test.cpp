// FreshBuffer: zero-filled, sized as asked, refusing sizes it cannot hold.
#include "platform/fresh_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace morvelan {
namespace {

// Runs from an empty buffer to 3 << 20 values; mapped() is expected exactly when the byte size
// reaches 2 MiB, so 3 << 20 uint16_t values (6 MiB) are mapped and 1000 values (2000 bytes) are
// not.
TEST(FreshBuffer, ZeroFilledAtEverySize) {
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{1000}, std::size_t{3} << 20}) {
        FreshBuffer<uint16_t> buffer(count);
        const auto values = buffer.span();
        ASSERT_EQ(values.size(), count);
        EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](uint16_t v) { return v == 0; }));
        std::fill(values.begin(), values.end(), uint16_t{0xBEEF});  // writable to the last value
        EXPECT_EQ(buffer.mapped(), count * 2 >= (std::size_t{2} << 20));
    }
}

TEST(FreshBuffer, ExhaustedMemoryThrowsBadAlloc) {
    // max / 4 values of 8 bytes overflow size_t, and 1 << 62 single bytes is a request the system
    // cannot meet; both must end in std::bad_alloc.
    EXPECT_THROW(FreshBuffer<uint64_t>(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
    EXPECT_THROW(FreshBuffer<uint8_t>(std::size_t{1} << 62), std::bad_alloc);
}

}  // namespace
}  // namespace morvelan
