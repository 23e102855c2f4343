#!/usr/bin/env bash
# Builds everything (every CPython found, and the sanitizer configuration)
# and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh -DINKMERE_SANITIZER_BUILD=ON
cmake --build build
ctest --test-dir build --output-on-failure -j "$(nproc)"
