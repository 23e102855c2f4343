#!/bin/sh
# run_demo.sh <tree>/env.sh: runs the demo in that tree with the host's trace on.
set -e
. "$1"
COREHOST_TRACE=1 exec "$INKMERE_PYTHON" "$(dirname "$0")/demo.py"
