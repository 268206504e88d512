#!/usr/bin/env bash
# The desktop tier: the real programs under one X server of their own (Xvfb)
# with a real window manager (openbox), driven through the X server.
#   tests/desktop/run.sh BIN_DIR [CASE...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
src="$(cd "$here/../.." && pwd)"
bin="${1:?usage: run.sh BIN_DIR [CASE...]}"
shift
for tool in Xvfb openbox xdotool xprop xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "desktop: $tool is missing (./hv setup installs it)" >&2; exit 1; }
done
exec "$src/tools/with-xvfb.sh" --size 1024x768x24 python3 "$here/desktop.py" --bin "$bin" --src "$src" "$@"
