#!/bin/sh
# run_example.sh <tree>/env.sh <example.py>: runs one namespace's example in that tree.
set -e
. "$1"
exec "$INKMERE_PYTHON" "$2"
