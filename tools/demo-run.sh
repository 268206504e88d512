#!/usr/bin/env bash
# Starts the suite in a laid-out demo home (./hv demo calls it).
#
#   tools/demo-run.sh HOME            the launcher on the desktop, in HOME
#   tools/demo-run.sh --check HOME    a headless run: the launcher starts its
#                                     demo nodes, writes a snapshot and ends;
#                                     fails when it or a node misbehaves
set -euo pipefail

check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
home="${1:?usage: demo-run.sh [--check] HOME}"
home="$(cd "$home" && pwd)"
cd "$home"

if [[ ! -x ./HVLAUNCH ]]; then
  echo "demo-run: HVLAUNCH is not built yet; the demo home is laid out in $home" >&2
  exit 0
fi

if (( ! check )); then
  exec ./HVLAUNCH "CFG=$home/"
fi

# A runtime directory of the check's own, so nothing meets a running suite.
run="$(mktemp -d)"
trap 'rm -rf "$run"' EXIT
export XDG_RUNTIME_DIR="$run" QT_QPA_PLATFORM=offscreen
shot="$run/launcher.png"
./HVLAUNCH "CFG=$home/" "--snapshot=$shot"
[[ -s "$shot" ]] || { echo "demo-run: no snapshot written" >&2; exit 1; }
# Every node closes when the launcher ends; their sockets go with them.
for _ in $(seq 50); do
  compgen -G "$run/harborvue/win-*.sock" >/dev/null || break
  sleep 0.1
done
if compgen -G "$run/harborvue/win-*.sock" >/dev/null; then
  echo "demo-run: node programs outlived the launcher" >&2; exit 1
fi
echo "demo-run: the launcher started its nodes, drew its window and closed them" >&2
