#!/usr/bin/env bash
# Builds ICONSYS from demo/icons/ as demo/MANIFEST does, in a scratch
# directory with the demo's palette, and has hvlib check it.
set -euo pipefail
python="$1" src="$2" hvlib="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$src/demo/Pal.dat" "$work/Pal.dat"
cd "$work"
"$python" "$src/demo/icons/build_library.py" "$hvlib" "$src/demo/icons" "$work/ICONSYS"
"$hvlib" check "$work/ICONSYS"
icons="$(grep -c '^[0-9A-F]' "$src/demo/icons/icons.list")"
listed="$("$hvlib" list "$work/ICONSYS" | tail -n +2 | wc -l)"
[[ "$icons" == "$listed" ]] || { echo "ICONSYS has $listed icons, icons.list $icons" >&2; exit 1; }
for id in 2DFD73E0 2DFD7B22 2DFD974C 2DFD97DB 2DFD8211 2DFD89F6 2DFD871E 2DFD8A19 \
          2DFD8323 2DFD8A13 2DFD8797 2DFD8A1C 2E317993 2E317A45; do
  "$hvlib" export "$work/ICONSYS" "$id" "$work/$id.png" >/dev/null
done
ls "$work"/.iconlib-* >/dev/null 2>&1 && { echo "the build left its scratch folder" >&2; exit 1; }
echo "ICONSYS: $listed icons, every fixed id present"
