// Timings of the engine passes alone, on a 6000x4000 photo-like image, next to
// the cheapest pass the worker pool can run over the same buffer: one
// in-place rewrite of every byte (xor 1) through parallel_for_each_row, with
// the same thread count. Every look runs once per kernel family the
// processor supports ("M-Gold/avx2"); the family is forced for the grading
// and VHS row kernels, while halation and aberration have one portable form.
// A summary at the end gives each look's median as a multiple of the
// in-place pass, one column per family.
//
// Build (Google Benchmark from the system, libbenchmark-dev) and run:
//   cmake -S . -B build/bench -G Ninja -DMORVELAN_BUILD_BENCH=ON -DMORVELAN_BUILD_MODULE=OFF
//   cmake --build build/bench -j4 --target engine_bench
//   build/bench/engine_bench --benchmark_repetitions=5
// The pool's thread count comes from MORVELAN_FILTER_NUM_THREADS (else
// OMP_NUM_THREADS, else one per processor), e.g.
//   MORVELAN_FILTER_NUM_THREADS=4 build/bench/engine_bench
// One family or look alone: --benchmark_filter='in_place|/avx2$'.
// Each iteration restores the image from a pristine copy with the timer
// paused, so every pass sees the same input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/look.h"
#include "engine/looks/look_table.h"
#include "engine/vhs/vhs_look.h"
#include "platform/cpu_features.h"
#include "platform/worker_pool.h"

namespace {

constexpr uint32_t WIDTH = 6000;
constexpr uint32_t HEIGHT = 4000;
constexpr const char* IN_PLACE_PASS = "in_place_xor";
constexpr const char* TABLE_LOOKS[] = {"M-Gold",     "M-Vivid",     "M-Sepia", "M-Leak",
                                       "M-Halation", "M-Cinestill", "M-CA"};

using morvelan::KernelFamily;

// The families this processor runs, scalar first.
std::vector<KernelFamily> supported_families() {
    std::vector<KernelFamily> families;
    for (KernelFamily family : {KernelFamily::scalar, KernelFamily::avx2, KernelFamily::avx512})
        if (family <= morvelan::best_kernel_family()) families.push_back(family);
    return families;
}

std::string pass_name(const std::string& look, KernelFamily family) {
    return look + "/" + morvelan::kernel_family_name(family);
}

uint32_t hash32(uint32_t v) {
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Smooth gradients, fine texture, and a few near-white discs well inside the
// frame so that the halation pass has highlights to spread.
std::vector<uint8_t> photo_like(uint32_t width, uint32_t height) {
    struct Disc {
        double x, y, r;
    };
    std::vector<Disc> discs;
    for (uint32_t i = 0; i < 12; ++i) {
        const double fx = 0.2 + 0.6 * (hash32(3 * i + 1) % 1000) / 1000.0;
        const double fy = 0.2 + 0.6 * (hash32(3 * i + 2) % 1000) / 1000.0;
        const double fr = 0.01 + 0.04 * (hash32(3 * i + 3) % 1000) / 1000.0;
        discs.push_back({fx * width, fy * height, fr * width});
    }
    std::vector<uint8_t> image(uint64_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y) {
        const double v = static_cast<double>(y) / std::max(1u, height - 1);
        for (uint32_t x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / std::max(1u, width - 1);
            const uint32_t noise = hash32(y * 0x9e3779b1u ^ x);
            double rgb[3] = {40 + 150 * u + 30 * std::sin(6 * v + 1),
                             60 + 110 * v + 25 * std::cos(5 * u),
                             90 + 80 * (1 - u) * (1 - v) + 20 * std::sin(9 * u * v)};
            for (int c = 0; c < 3; ++c) rgb[c] += static_cast<int>((noise >> (8 * c)) & 31) - 16;
            for (const Disc& d : discs) {
                const double dx = x - d.x, dy = y - d.y;
                const double w = std::clamp(1.5 - (dx * dx + dy * dy) / (d.r * d.r), 0.0, 1.0);
                for (double& value : rgb) value = value * (1 - w) + 252 * w;
            }
            uint8_t* px = &image[(uint64_t{y} * width + x) * 3];
            for (int c = 0; c < 3; ++c) px[c] = to_byte(rgb[c]);
        }
    }
    return image;
}

const std::vector<uint8_t>& pristine() {
    static const std::vector<uint8_t> image = photo_like(WIDTH, HEIGHT);
    return image;
}

template <class Pass>
void run_pass(benchmark::State& state, Pass pass) {
    std::vector<uint8_t> buffer = pristine();
    const std::span<uint8_t> span(buffer);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer.data(), pristine().data(), buffer.size());
        state.ResumeTiming();
        try {
            pass(span);
        } catch (const std::exception& failure) {
            state.SkipWithError(failure.what());
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(buffer.size()));
    state.counters["threads"] = morvelan::worker_thread_count();
}

void in_place_xor(benchmark::State& state) {
    run_pass(state, [](std::span<uint8_t> buffer) {
        morvelan::parallel_for_each_row(buffer, uint64_t{WIDTH} * 3,
                                        [](uint64_t, std::span<uint8_t> row) {
                                            for (uint8_t& byte : row) byte ^= 1;
                                        });
    });
}

void table_look(benchmark::State& state, const char* name, KernelFamily family) {
    const auto record = morvelan::film_params_for(name);
    if (!record) {
        state.SkipWithError("no such look");
        return;
    }
    run_pass(state, [&](std::span<uint8_t> buffer) {
        morvelan::apply_table_look_with_family(buffer, WIDTH, HEIGHT, *record, family);
    });
}

void vhs_look(benchmark::State& state, KernelFamily family) {
    run_pass(state, [family](std::span<uint8_t> buffer) {
        morvelan::apply_vhs_look_with_family(buffer, WIDTH, HEIGHT, family);
    });
}

// Prints what the console reporter prints, then each pass's time over the
// in-place pass's (medians when repetitions give aggregates).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                failed_[name] = run.error_message;
                continue;
            }
            if (run.iterations == 0) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            // A median, once there is one, replaces the single runs.
            if (!median && has_median_[name]) continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (median) {
                has_median_[name] = true;
                samples_[name] = {seconds};
            } else {
                samples_[name].push_back(seconds);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nEach look over %s (%ux%u, %u threads): %.2f ms\n", IN_PLACE_PASS, WIDTH, HEIGHT,
                    morvelan::worker_thread_count(), time_of(IN_PLACE_PASS) * 1e3);
        std::printf("  %-14s", "look");
        for (KernelFamily family : supported_families())
            std::printf(" %14s", morvelan::kernel_family_name(family));
        std::printf("\n");
        std::vector<std::string> looks(std::begin(TABLE_LOOKS), std::end(TABLE_LOOKS));
        looks.push_back("VHS");
        for (const std::string& look : looks) {
            std::printf("  %-14s", look.c_str());
            for (KernelFamily family : supported_families()) std::printf(" %14s", cell(pass_name(look, family)).c_str());
            std::printf("\n");
        }
        for (const auto& [name, message] : failed_)
            std::printf("  %-24s FAILED: %s\n", name.c_str(), message.c_str());
    }

private:
    // "x3.10" over the in-place pass, the milliseconds without it, "-" if not run.
    std::string cell(const std::string& name) const {
        const double t = time_of(name);
        const double floor = time_of(IN_PLACE_PASS);
        char text[32];
        if (t <= 0) return "-";
        if (floor > 0) {
            std::snprintf(text, sizeof text, "x%.2f", t / floor);
        } else {
            std::snprintf(text, sizeof text, "%.2f ms", t * 1e3);
        }
        return text;
    }

    double time_of(const std::string& name) const {
        const auto it = samples_.find(name);
        if (it == samples_.end() || it->second.empty()) return 0;
        std::vector<double> values = it->second;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, bool> has_median_;
    std::map<std::string, std::string> failed_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("image", std::to_string(WIDTH) + "x" + std::to_string(HEIGHT));
    benchmark::AddCustomContext("worker_threads", std::to_string(morvelan::worker_thread_count()));

    auto configure = [](benchmark::internal::Benchmark* b) {
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
    };
    configure(benchmark::RegisterBenchmark(IN_PLACE_PASS, in_place_xor));
    for (KernelFamily family : supported_families()) {
        for (const char* name : TABLE_LOOKS)
            configure(benchmark::RegisterBenchmark(pass_name(name, family).c_str(), table_look, name, family));
        configure(benchmark::RegisterBenchmark(pass_name("VHS", family).c_str(), vhs_look, family));
    }

    pristine();  // build the image before the first timing
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
