#!/usr/bin/env bash
# DISCFEED's batch import over lists of 10,000 and 100,000 entries, each
# entry a real file on disk. Goals: at least 100,000 entries a second on one
# core, and the 100,000-entry import at most 11 times the 10,000-entry one.
#
#   bench/import.sh BIN_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/import_bench.py" "$@"
