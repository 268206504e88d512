#!/usr/bin/env bash
# Start-up of every program of the suite: each one run with --snapshot on a
# demo home, offscreen, from start to exit. Goal: under 0.5 s of wall time
# each (the toolkit's own start is tens of milliseconds).
#
#   bench/startup.sh BIN_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/startup_bench.py" "$@"
