// The VHS row pass (contract in vhs_pass.h): the family's row kernel on the
// worker pool, with per-thread scratch.
#include "engine/vhs/vhs_pass.h"

#include <optional>

#include "engine/vhs/vhs_row_kernels.h"
#include "platform/thread_scratch.h"
#include "platform/worker_pool.h"

namespace morvelan {

void scanline_glitch(std::span<uint8_t> buffer, uint32_t width, const VhsParams& params, KernelFamily family) {
    const uint64_t row_length = uint64_t{width} * 3;
    const VhsRowFn row_fn = vhs_row_kernel(family);
    const uint64_t block_size = vhs_row_scratch_bytes(family, width);
    // Taken once the pass knows its threads, before its first row: a block
    // for each thread it runs on, none for idle workers. Width 0 is refused
    // by the row split before that, so it takes nothing.
    std::optional<ThreadScratch> scratch;
    parallel_for_each_row_with_thread(
        buffer, row_length,
        [&scratch, block_size](unsigned threads) { scratch.emplace(block_size, threads); },
        [&params, row_fn, &scratch](unsigned thread, uint64_t row_index, std::span<uint8_t> row) {
            row_fn(params, row_index, row, scratch->block(thread));
        });
}

}  // namespace morvelan
