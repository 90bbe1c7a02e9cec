#!/usr/bin/env bash
# Runs every test: a check that the source folders include each other in one
# direction, the GoogleTest suite of the engine through CTest (plain, with
# ASan+UBSan and with TSan), a short run of the engine fuzzer, then pytest
# against the module installed into a fresh virtual environment.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# System packages the tests need, installed when missing.
install_packages() {
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
  else
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@"
  fi
}

# Whether CMake finds the package config NAME (NAMEConfig.cmake).
have_cmake_package() {
  local config
  for config in /usr/lib/*/cmake/"$1"/"$1"Config.cmake /usr/lib/cmake/"$1"/"$1"Config.cmake \
                /usr/local/lib/cmake/"$1"/"$1"Config.cmake; do
    [ -e "$config" ] && return 0
  done
  return 1
}
# What is missing comes from the system packages, in one apt run:
# GoogleTest; Google Benchmark, for the engine benchmark of the README; clang
# with libFuzzer's runtime, for the fuzzer.
missing=()
have_cmake_package GTest || missing+=(libgtest-dev)
have_cmake_package benchmark || missing+=(libbenchmark-dev)
if ! command -v clang++ >/dev/null 2>&1 || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  missing+=(clang libclang-rt-14-dev)
fi
if [ ${#missing[@]} -gt 0 ]; then
  install_packages "${missing[@]}"
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)

# Builds the engine tests in build/NAME with the given CMake settings and
# runs them through CTest.
engine_suite() {
  local name=$1; shift
  echo "== engine tests: $name (CTest)"
  cmake -S . -B "build/$name" "${generator[@]}" -DMORVELAN_BUILD_TESTS=ON -DMORVELAN_BUILD_MODULE=OFF \
    "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs"
}

echo "== include layers"
python3 tools/check_include_layers.py

# The plain build refuses stack frames above 8 KiB in src/: rows run on the
# caller's thread too, which may be one of Python's 32 KiB threads. The
# sanitizers' frames are larger, and an install sets no limit.
FRAME_LIMIT=8192
engine_suite tests -DCMAKE_BUILD_TYPE=Release -DMORVELAN_FRAME_LIMIT=$FRAME_LIMIT
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  engine_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELAN_SANITIZER=address,undefined
# The fork test starts threads in a forked child, which ThreadSanitizer
# refuses unless told otherwise.
TSAN_OPTIONS=die_after_fork=0 \
  engine_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELAN_SANITIZER=thread

# The engine fuzzer: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, from a seed corpus made fresh for every run.
# A longer run keeps its corpus between runs, e.g. one hour on 4 workers:
#   cd build && fuzz/engine_fuzz -max_total_time=3600 -max_len=4096 -jobs=4 -workers=4 \
#     fuzz-corpus fuzz-seeds
echo "== engine fuzzer (libFuzzer, ASan+UBSan, 60 s)"
CXX=clang++ cmake -S . -B build/fuzz "${generator[@]}" -DMORVELAN_BUILD_MODULE=OFF -DMORVELAN_BUILD_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELAN_SANITIZER=address,undefined >/dev/null
cmake --build build/fuzz -j "$jobs"
rm -rf build/fuzz-seeds build/fuzz-corpus && mkdir -p build/fuzz-corpus
python3 tests/fuzz/make_seed_corpus.py build/fuzz-seeds
# A width of 0 is reported on standard error on every such input: the
# fuzzer's own output goes to a log, its closing lines are shown.
if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    build/fuzz/engine_fuzz -max_total_time=60 -max_len=4096 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
    build/fuzz-corpus build/fuzz-seeds >build/fuzz/run.log 2>&1; then
  grep -v -e 'chunk_size must not be zero' -e "^thread '" -e '^note: run with' build/fuzz/run.log | tail -60
  echo "engine fuzzer failed (full log: build/fuzz/run.log)"
  exit 1
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb|engine_fuzz:)' build/fuzz/run.log

echo "== Python tests (pytest, installed module)"
python3 -m venv build/venv-test
build/venv-test/bin/python -m pip install -q --upgrade pip
build/venv-test/bin/python -m pip install -q -C cmake.define.MORVELAN_FRAME_LIMIT=$FRAME_LIMIT ".[test]"
# From outside the source tree, so that only the installed module is found.
(cd tests/python && ../../build/venv-test/bin/python -m pytest -q -p no:cacheprovider .)
