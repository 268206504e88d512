#!/usr/bin/env bash
# Makes the README's pictures: every program of the suite run with
# --snapshot on a fresh demo home, offscreen, into docs/images/. A program
# that opens windows beside its main window (the area picker, the designer's
# popups) is shown with them, side by side.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BIN="${1:-$ROOT/build/bin}"
OUT="$ROOT/docs/images"
mkdir -p "$OUT"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
home="$work/home"
python3 "$ROOT/tools/demohome/build_home.py" --source "$ROOT" --bin "$BIN" --home "$home" >/dev/null 2>&1
# Quick callers, so the launcher's board is busy when its picture is taken;
# the editor shows the configuration as the demo has it.
cp "$home/HV_CFG.INI" "$work/HV_CFG.INI"
sed -i -E 's/^(CallEvery=)[0-9.]+/\11/; s/^(StepEvery=)[0-9.]+/\10.5/' "$home/HV_CFG.INI"

export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/run" HV_SCREEN_SIZE=1024x768
mkdir -m 700 "$XDG_RUNTIME_DIR"
: >"$work/answers"
export HV_DIALOG_ANSWERS="$work/answers"
cd "$home"

shoot() { # shoot NAME [ENV=VALUE ...] -- PROGRAM ARGS...
  local name="$1"; shift
  local envs=()
  while [[ "$1" != "--" ]]; do envs+=("$1"); shift; done
  shift
  rm -f "$work/$name"*.png
  env "${envs[@]}" "$@" "CFG=$home/" "--snapshot=$work/$name.png" >/dev/null 2>&1 || true
  local parts=("$work/$name.png")
  local extra
  for extra in "$work/$name"-[0-9].png; do [[ -f "$extra" ]] && parts+=("$extra"); done
  if [[ ! -s "${parts[0]}" ]]; then
    echo "screenshots: $name wrote no picture" >&2; return 1
  fi
  if (( ${#parts[@]} > 1 )); then
    convert "${parts[@]}" +repage -bordercolor "#404040" -border 4x0 -background "#404040" +append \
      -shave 4x0 +repage "$OUT/$name.png"
  else
    cp "${parts[0]}" "$OUT/$name.png"
  fi
  echo "screenshots: docs/images/$name.png" >&2
}

shoot hvlaunch HV_SNAPSHOT_WAIT=6000 -- ./HVLAUNCH
# The launcher's status page as headless Chromium shows it (a launcher of
# its own, on a home and a free port of its own).
python3 "$ROOT/tests/web/board_browser_test.py" --bin "$BIN" --screenshot "$OUT/hvlaunch_web.png"
echo "screenshots: docs/images/hvlaunch_web.png" >&2
shoot hv_man HV_SNAPSHOT_WAIT=500 -- ./HV_MAN
# The manager starts the launcher (AutoLaunch): end it again.
sleep 1
if [[ -f "$XDG_RUNTIME_DIR/harborvue/HVLAUNCH.lock" ]]; then
  pid="$(head -n 1 "$XDG_RUNTIME_DIR/harborvue/HVLAUNCH.lock" 2>/dev/null || true)"
  [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null || true
  sleep 1
fi
shoot hv_icon -- ./HV_ICON
shoot discfeed -- ./DISCFEED
shoot hv_prev -- ./HV_PREV
shoot hv_ini -- ./HV_INI "$work/HV_CFG.INI"
