#!/usr/bin/env bash
# Builds the module and the stand-in platform, then runs the demo.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh -DINKMERE_SANITIZER_BUILD=OFF
cmake --build build --target demo
