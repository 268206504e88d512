#!/usr/bin/env bash
# DISCFEED's batch import of 10,000, 100,000 and 1,000,000 entries into one
# area, each entry a real file on disk. Goals: at least 200,000 entries a
# second at 1,000,000 on one core, the 1,000,000-entry import at most 11
# times the 100,000-entry one, and a peak memory that does not grow with the
# area. Exits 1 when a goal is missed.
#
#   bench/bigarea.sh BIN_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/bigarea_bench.py" "$@"
