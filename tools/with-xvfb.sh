#!/usr/bin/env bash
# Runs a command under an X server of its own (Xvfb), never the operator's
# desktop:   tools/with-xvfb.sh [--size WxHxD] COMMAND [ARGS...]
# The server picks a free display number itself (-displayfd), so any number
# of runs may start at once; it ends with the command, whose exit code this
# script returns.
set -euo pipefail
size=1024x768x24
if [[ "${1:-}" == "--size" ]]; then size="$2"; shift 2; fi
(( $# )) || { echo "with-xvfb: no command given" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is missing (./hv setup installs it)" >&2; exit 1; }

dir="$(mktemp -d)"
xvfb_pid=""
stop() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$dir"
}
trap stop EXIT
mkfifo "$dir/fd"
Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$dir/fd" 2>"$dir/log" &
xvfb_pid=$!
display=""
read -r -t 20 display <"$dir/fd" || true
if [[ -z "$display" ]]; then
  echo "with-xvfb: Xvfb did not start:" >&2; cat "$dir/log" >&2; exit 1
fi
export DISPLAY=":$display"
unset XAUTHORITY
rc=0
"$@" || rc=$?
exit $rc
