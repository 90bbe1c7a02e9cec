// The VHS row pass (contract in vhs_pass.h): the family's row kernel on the
// worker pool, with per-thread scratch.
#include "engine/vhs/vhs_pass.h"

#include "engine/vhs/vhs_row_kernels.h"
#include "platform/thread_scratch.h"
#include "platform/worker_pool.h"

namespace morvelan {

void scanline_glitch(std::span<uint8_t> buffer, uint32_t width, const VhsParams& params, KernelFamily family) {
    const uint64_t row_length = uint64_t{width} * 3;
    const VhsRowFn row_fn = vhs_row_kernel(family);
    // An empty image or width 0 takes no scratch, so nothing comes before
    // the row split's own handling of them.
    const ThreadScratch scratch(buffer.empty() ? 0 : vhs_row_scratch_bytes(family, width));
    parallel_for_each_row_with_thread(
        buffer, row_length,
        [&params, row_fn, &scratch](unsigned thread, uint64_t row_index, std::span<uint8_t> row) {
            row_fn(params, row_index, row, scratch.block(thread));
        });
}

}  // namespace morvelan
