#!/usr/bin/env bash
# HV_PREV's batch form over an area of 300 photographs (640x480, 256
# colours), beside libvips and ImageMagick making the same thumbnails the way
# an operator would run them (one process on one core; xargs -P with one
# chunk a core on many) and beside the floor of the picture code alone, on
# one core, four cores and every core, interleaved and repeated. Goals: at
# least 3 times as fast as the faster tool everywhere, within 1.1 times the
# floor on one core and 1.3 times the floor / cores on many. Exits 1 when a
# goal is missed. See previews_bench.py.
#
#   bench/previews.sh BIN_DIR [RUNS] [PICTURES]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/previews_bench.py" "$@"
