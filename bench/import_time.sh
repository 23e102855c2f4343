#!/bin/sh
# Import time of ardvel.inkmere for every built tree build/py3.X, one line
# per CPython. Usage: bench/import_time.sh [BUILD_DIR] [SAMPLES] [--instructions]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
samples=${2:-15}
shift $(( $# < 2 ? $# : 2 ))
found=0
for env in $(ls -d "$build"/py3.*/env.sh 2>/dev/null | sort -V); do
  found=1
  # Each tree in its own subshell: env.sh prepends to PYTHONPATH.
  ( . "$env" && "$INKMERE_PYTHON" "$here/import_time.py" -n "$samples" --line "$@" )
done
[ "$found" = 1 ] || { echo "no build/py3.X/env.sh under $build" >&2; exit 1; }
