#!/usr/bin/env bash
# Starts the suite in a laid-out demo home (./hv demo calls it).
#
#   tools/demo-run.sh HOME           the manager HV_MAN on the desktop, in HOME;
#                                    it starts the launcher (AutoLaunch=Y),
#                                    which starts the four demo nodes. The
#                                    programs' output goes to $HV_DEMO_LOG
#                                    (else standard error). When the manager
#                                    is closed (or Ctrl+C is pressed), the
#                                    launcher it started is closed too, and
#                                    with it the nodes.
#   tools/demo-run.sh --check HOME   the same run under Xvfb with no person:
#                                    every dialog answered from a file, a
#                                    runtime directory of its own; waits for
#                                    four calls, runs the importer and the
#                                    photo compiler in their batch forms,
#                                    closes everything with SIGTERM, checks
#                                    the node logs, the call counters, that
#                                    every node ended and the area's records
#                                    and previews, then takes a snapshot of
#                                    every program. Exits non-zero on any
#                                    shortfall.
set -euo pipefail

check=0
if [[ "${1:-}" == "--check" ]]; then check=1; shift; fi
home="${1:?usage: demo-run.sh [--check] HOME}"
home="$(cd "$home" && pwd)"
# The script starts itself again under Xvfb, after the cd below.
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
cd "$home"

# Process id of the running launcher, from its lock file in the runtime
# directory ($sockets): its first line (the second names its window).
launcher_pid() {
  local pid
  pid="$(head -n 1 "$sockets/HVLAUNCH.lock" 2>/dev/null || true)"
  [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null && echo "$pid"
  return 0
}
node_pids() { pgrep -f "^$home/HVSRV " || true; }
node_count() { node_pids | wc -l; }
wait_gone() { # wait_gone PID SECONDS
  local i
  for ((i = 0; i < $2 * 10; ++i)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

if (( ! check )); then
  note() { echo "hv: $*" >&2; }
  [[ -x ./HV_MAN ]] || { note "HV_MAN is not in $home"; exit 1; }
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    note "there is no display to show the demo on; ./hv demo --check runs it headless"
    exit 1
  fi
  demolog="${HV_DEMO_LOG:-/dev/stderr}"
  sockets="${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/harborvue}"
  sockets="${sockets:-/tmp/harborvue-$(id -u)}"
  # A launcher that runs already is someone else's: it is left alone.
  before="$(launcher_pid)"
  note "the manager opens: it starts the launcher, whose four demo nodes take calls, and the"
  note "other programs from its buttons. To end the demo, close the manager (or press Ctrl+C here)."
  # Ctrl+C reaches the whole suite (one process group), and each program
  # closes as on its window's close; the script waits for them below.
  interrupted=0
  trap 'interrupted=1' INT
  ./HV_MAN "CFG=$home/" >>"$demolog" 2>&1 || true
  launcher="$(launcher_pid)"
  if [[ -n "$launcher" && "$launcher" != "$before" ]]; then
    nodes="$(node_count)"
    if (( interrupted )); then
      # Ctrl+C reached the launcher as well: it closes on its own.
      note "Ctrl+C: the manager, the launcher and its demo nodes close"
      wait_gone "$launcher" 15 || true
    else
      note "the manager was closed: closing the launcher and its $nodes demo nodes"
    fi
    if kill -0 "$launcher" 2>/dev/null; then
      kill -TERM "$launcher" 2>/dev/null || true
      wait_gone "$launcher" 15 || { note "the launcher (process $launcher) did not close; ending it"; kill -KILL "$launcher" 2>/dev/null || true; }
    fi
  else
    note "the manager was closed"
  fi
  for _ in $(seq 50); do (( $(node_count) == 0 )) && break; sleep 0.1; done
  if (( $(node_count) > 0 )); then
    note "ending $(node_count) demo nodes that outlived the launcher"
    for p in $(node_pids); do kill -TERM "$p" 2>/dev/null || true; done
  fi
  # Programs opened from the manager's buttons stay, with whatever they hold.
  still="$( (pgrep -af "^$home/(HV_ICON|HV_INI|DISCFEED|HV_PREV)( |$)" || true) |
    awk '{ sub(".*/", "", $2); print $2 }' | sort -u | tr '\n' ' ')"
  if [[ -n "$still" ]]; then note "still open, for you to close: $still"; fi
  note "the demo has ended; what the programs wrote is in $demolog"
  exit 0
fi

# Under an X server of the check's own (Xvfb), never the operator's desktop.
if [[ -z "${HV_DEMO_UNDER_XVFB:-}" ]]; then
  export HV_DEMO_UNDER_XVFB=1
  exec "$(dirname "$self")/with-xvfb.sh" "$self" --check "$home"
fi
unset QT_QPA_PLATFORM

run="$(mktemp -d)"
# The processes this run started, each as "pid:start time": a process id the
# system has since given to another process (the launcher is not this
# script's child, so its id is free as soon as it ends) is never signalled.
pids=()
start_time() { # start_time PID: the process's start time in clock ticks, or nothing
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 0
  stat="${stat##*) }"
  # shellcheck disable=SC2086
  set -- $stat
  echo "${20}"
}
track() { pids+=("$1:$(start_time "$1")"); }
cleanup() {
  local e pid
  for e in "${pids[@]}"; do
    pid="${e%%:*}"
    [[ -n "${e#*:}" && "$(start_time "$pid")" == "${e#*:}" ]] && kill -TERM "$pid" 2>/dev/null
  done
  rm -rf "$run"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$run/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# No dialog is expected in this run; any that comes is cancelled (an empty
# answers file) and written to the console.
: >"$run/answers"
export HV_DIALOG_ANSWERS="$run/answers"
sockets="$XDG_RUNTIME_DIR/harborvue"

fail() { echo "demo-run: $*" >&2; exit 1; }
say() { echo "demo-run: $*" >&2; }

# The value of a key of CALLSTAT.INI, 0 when missing.
stat_value() {
  local v
  v="$(grep -ai "^$1=" CALLSTAT.INI 2>/dev/null | head -1 | cut -d= -f2 | tr -dc '0-9')"
  echo "${v:-0}"
}
# Waits up to 15 s for a launcher to hold its lock; prints its process id.
wait_for_launcher() {
  local pid=""
  for _ in $(seq 150); do
    pid="$(launcher_pid)"
    [[ -n "$pid" ]] && break
    sleep 0.1
  done
  echo "$pid"
}

# 1. The manager, which starts the launcher, which starts the nodes.
./HV_MAN "CFG=$home/" >"$run/manager.log" 2>&1 &
manager=$!
track "$manager"
launcher="$(wait_for_launcher)"
[[ -n "$launcher" ]] || fail "the manager did not start the launcher"
track "$launcher"
say "the manager started the launcher (process $launcher)"

# 2. Calls: the demo nodes take them at the pace their sections set.
first="$(stat_value TotalCalls)"
for _ in $(seq 1200); do
  (( $(stat_value TotalCalls) - first >= 4 )) && break
  kill -0 "$launcher" 2>/dev/null || fail "the launcher ended on its own"
  sleep 0.1
done
calls=$(( $(stat_value TotalCalls) - first ))
(( calls >= 4 )) || fail "only $calls calls were counted in two minutes"
say "the nodes took $calls calls"
(( $(node_count) == 4 )) || fail "$(node_count) node programs run, not 4"

# 3. The importer and the photo compiler in their batch forms on the demo areas.
./DISCFEED "CFG=$home/" AREA=2F432612 LIST="$home/AREAS/TEXTS/FILES.BBS" >"$run/import-texts.txt" ||
  fail "DISCFEED could not import the text area's list"
./DISCFEED "CFG=$home/" AREA=2C6D6CE5 LIST="$home/AREAS/PICTURES/FILES.BBS" >"$run/import-pictures.txt" ||
  fail "DISCFEED could not import the picture area's list"
./HV_PREV "CFG=$home/" AREA=2C6D6CE5 >"$run/previews.txt" ||
  fail "HV_PREV could not build the picture area's previews"
say "DISCFEED imported both areas; HV_PREV $(tail -1 "$run/previews.txt")"

# 4. Everything closed with SIGTERM: the launcher closes its nodes and writes
#    their logs, the manager ends.
kill -TERM "$launcher"
wait_gone "$launcher" 15 || fail "the launcher did not close on SIGTERM"
kill -TERM "$manager"
wait_gone "$manager" 10 || fail "the manager did not close on SIGTERM"
for _ in $(seq 50); do (( $(node_count) == 0 )) && break; sleep 0.1; done
(( $(node_count) == 0 )) || fail "$(node_count) node programs outlived the launcher"
compgen -G "$sockets/win-*.sock" >/dev/null && fail "windows' sockets were left behind"
say "the launcher, its nodes and the manager closed"

# 5. What the run left behind.
for n in 1 2 3 4; do
  [[ -s "NODE$n.LOG" ]] || fail "NODE$n.LOG was not written"
done
total="$(stat_value TotalCalls)"
(( total >= 4 )) || fail "CALLSTAT.INI counts $total calls"
python3 - "$home/AREAS/DB" <<'EOF' || fail "the areas' records or previews are not right"
import os, struct, sys
db = sys.argv[1]
def records(name):
    data = open(os.path.join(db, name + ".IDX"), "rb").read()
    assert len(data) % 36 == 0, name + ".IDX is not whole records"
    return [struct.unpack_from("<iiiiiiiiHH", data, i) for i in range(0, len(data), 36)]
texts = records("TEXTS")
assert texts, "the text area has no records"
pics = records("PICTURES")
prv = open(os.path.join(db, "PICTURES.PRV"), "rb").read()
shown = 0
for r in pics:
    loc, length = r[7], r[8]
    if length == 0:
        continue
    assert loc + length <= len(prv), "a preview lies outside PICTURES.PRV"
    assert prv[loc:loc + 2] == b"\xff\xd8", "a preview is not a JPEG picture"
    shown += 1
assert shown >= 1, "the picture area has no previews"
print(f"demo-run: {len(texts)} text records, {len(pics)} picture records, {shown} previews", file=sys.stderr)
EOF

# 6. A snapshot of every program (the launcher alone first; the manager
#    last, since it starts a launcher of its own, which is closed again).
shot() { # shot PROGRAM [ARGS...]: its windows in $run/PROGRAM*.png
  local prog="$1"; shift
  "./$prog" "$@" "CFG=$home/" "--snapshot=$run/$prog.png" >>"$run/snapshots.log" 2>&1 ||
    fail "$prog failed while taking its snapshot"
  [[ -s "$run/$prog.png" ]] || fail "$prog wrote no snapshot"
}
shot HVLAUNCH
shot DISCFEED
[[ -s "$run/DISCFEED-2.png" ]] || fail "DISCFEED showed no area picker"
shot HV_PREV
[[ -s "$run/HV_PREV-2.png" ]] || fail "HV_PREV showed no area picker"
shot HV_ICON
[[ -s "$run/HV_ICON-3.png" ]] || fail "HV_ICON showed no colour and icon popups"
shot HV_INI "$home/HV_CFG.INI"
shot HV_MAN
launcher="$(wait_for_launcher)"
[[ -n "$launcher" ]] || fail "the manager's snapshot run started no launcher"
track "$launcher"
kill -TERM "$launcher"
wait_gone "$launcher" 15 || fail "the launcher of the manager's snapshot run did not close"
say "every program drew its windows: $(cd "$run" && ls ./*.png | wc -l) snapshots"
say "check passed"
