#!/usr/bin/env bash
# HV_PREV's batch form over an area of 300 GIF pictures of 640x480, beside
# ImageMagick and libvips making the same thumbnails from copies of the same
# files, all three on the same cores: one core (taskset -c 0), four cores
# when the machine has more, and every core it has. Goals: on one core the
# compile at least 1.5 times faster than the faster tool; with 4 or more
# cores at least 4 times faster.
#
#   bench/previews.sh BIN_DIR [RUNS] [PICTURES]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/previews_bench.py" "$@"
