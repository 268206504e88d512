#!/usr/bin/env bash
# Starts the suite in a laid-out demo home (./hv demo calls it).
#
#   tools/demo-run.sh HOME            the manager HV_MAN on the desktop, in
#                                     HOME; it starts the launcher (AutoLaunch)
#   tools/demo-run.sh --check HOME    a headless run: the launcher starts its
#                                     demo nodes, writes a snapshot and ends;
#                                     then the manager draws its panel and
#                                     starts the launcher, which is closed;
#                                     fails when any of them misbehaves
set -euo pipefail

check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
home="${1:?usage: demo-run.sh [--check] HOME}"
home="$(cd "$home" && pwd)"
cd "$home"

if (( ! check )) && [[ -x ./HV_MAN ]]; then
  exec ./HV_MAN "CFG=$home/"
fi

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
nodes_gone() {
  for _ in $(seq 50); do
    compgen -G "$run/harborvue/win-*.sock" >/dev/null || return 0
    sleep 0.1
  done
  return 1
}
nodes_gone || { echo "demo-run: node programs outlived the launcher" >&2; exit 1; }
echo "demo-run: the launcher started its nodes, drew its window and closed them" >&2

# The importer and the photo compiler: each window with its area picker
# beside it, then the photo compiler's batch form over the picture area.
for prog in DISCFEED HV_PREV; do
  [[ -x ./$prog ]] || continue
  ./$prog "CFG=$home/" "--snapshot=$run/$prog.png"
  [[ -s "$run/$prog.png" && -s "$run/$prog-2.png" ]] ||
    { echo "demo-run: $prog wrote no snapshot of its window and its picker" >&2; exit 1; }
done
if [[ -x ./HV_PREV ]]; then
  ./HV_PREV "CFG=$home/" AREA=2C6D6CE5 >"$run/previews.txt" ||
    { echo "demo-run: HV_PREV could not build the picture area's previews" >&2; exit 1; }
  echo "demo-run: DISCFEED and HV_PREV showed their pickers; HV_PREV $(tail -1 "$run/previews.txt")" >&2
fi

# The designer: its window with the "Color" and "Icon Selection" popups.
if [[ -x ./HV_ICON ]]; then
  ./HV_ICON "CFG=$home/" "--snapshot=$run/HV_ICON.png"
  [[ -s "$run/HV_ICON.png" && -s "$run/HV_ICON-3.png" ]] ||
    { echo "demo-run: HV_ICON wrote no snapshot of its window and its popups" >&2; exit 1; }
  echo "demo-run: HV_ICON showed its easel, its colours and ICONBASE" >&2
fi

# The manager: its panel, and the launcher it starts with AutoLaunch=Y.
[[ -x ./HV_MAN ]] || exit 0
./HV_MAN "CFG=$home/" "--snapshot=$run/manager.png"
[[ -s "$run/manager.png" ]] || { echo "demo-run: the manager wrote no snapshot" >&2; exit 1; }
# The launcher holds its lock, with its process id in it, while it runs.
lock="$run/harborvue/HVLAUNCH.lock"
pid=""
for _ in $(seq 100); do
  pid="$(cat "$lock" 2>/dev/null || true)"
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && break
  pid=""
  sleep 0.1
done
[[ -n "$pid" ]] || { echo "demo-run: the manager did not start the launcher" >&2; exit 1; }
kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  echo "demo-run: the launcher the manager started did not close" >&2; exit 1
fi
nodes_gone || { echo "demo-run: node programs outlived the launcher the manager started" >&2; exit 1; }
echo "demo-run: the manager drew its panel and started the launcher" >&2
