#!/usr/bin/env bash
# Start-up of every program of the suite: each one run with --snapshot on a
# demo home, offscreen, from start to exit, pinned to one core, interleaved
# with a minimal toolkit program that opens one window, draws a line of text
# and writes it to a PNG. Goals: under 0.5 s of wall time each, and within
# 1.5 times the minimal program. Exits 1 when a goal is missed.
#
#   bench/startup.sh BIN_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/startup_bench.py" "$@"
