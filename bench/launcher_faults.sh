#!/usr/bin/env bash
# The launcher under two faults, as a program: its exit with 32 node programs
# that never answer their close request (goal: under 6 s, one 5 s bound for
# all of them, where one bound per node would take 160 s), and its processor
# use while 1,100 idle connections hold it at a descriptor limit of 1,024
# (goal: under 2 % of one processor, where retrying the failing accept takes
# all of it).
#
#   bench/launcher_faults.sh BIN_DIR [RUNS]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exec python3 "$here/launcher_faults_bench.py" "$@"
