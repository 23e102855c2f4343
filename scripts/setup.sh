#!/usr/bin/env bash
# Installs from Debian's packages whatever the build needs and is missing,
# then configures the build tree. Sourced by demo.sh and test.sh.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

need=()
for pkg in cmake ninja-build g++ make libgtest-dev pybind11-dev; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# Without any CPython 3.7-3.13 development tree (pyenv or Debian), take Debian's.
have_python=no
for v in 7 8 9 10 11 12 13; do
  for exe in "$(command -v pyenv >/dev/null 2>&1 && pyenv root || echo "$HOME/.pyenv")"/versions/3.$v.*/bin/python3.$v \
             "$(command -v python3.$v || true)"; do
    if [ -x "$exe" ] && "$exe" -c 'import sysconfig,os,sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' 2>/dev/null; then
      have_python=yes
    fi
  done
done
[ "$have_python" = yes ] || need+=(python3-dev)

if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi

cmake -S . -B build -G Ninja "$@"
