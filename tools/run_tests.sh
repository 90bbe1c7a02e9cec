#!/usr/bin/env bash
# Runs every test: the GoogleTest suite of the engine through CTest, then
# pytest against the module installed into a fresh virtual environment.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# GoogleTest comes from the system packages when CMake cannot find it.
have_gtest() {
  ls /usr/lib/*/cmake/GTest/GTestConfig.cmake /usr/lib/cmake/GTest/GTestConfig.cmake \
     /usr/local/lib/cmake/GTest/GTestConfig.cmake 2>/dev/null | grep -q .
}
if ! have_gtest; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev
  else
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libgtest-dev
  fi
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

engine_suite tests -DCMAKE_BUILD_TYPE=Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  engine_suite asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELAN_SANITIZER=address,undefined
# The fork test starts threads in a forked child, which ThreadSanitizer
# refuses unless told otherwise.
TSAN_OPTIONS=die_after_fork=0 \
  engine_suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELAN_SANITIZER=thread

echo "== Python tests (pytest, installed module)"
python3 -m venv build/venv-test
build/venv-test/bin/python -m pip install -q --upgrade pip
build/venv-test/bin/python -m pip install -q ".[test]"
# From outside the source tree, so that only the installed module is found.
(cd tests/python && ../../build/venv-test/bin/python -m pytest -q -p no:cacheprovider .)
