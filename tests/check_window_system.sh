#!/bin/sh
# Fails when a file of the window system (platform/win/) or of the host
# without a desktop (platform/headless/) includes a toolkit header, or a
# header of the toolkit's host (platform/qt/) through which one would come.
cd "$1" || exit 2
hits=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/|platform/qt/)' \
  --include='*.h' --include='*.cpp' platform/win platform/headless 2>/dev/null)
if [ -n "$hits" ]; then
  echo "toolkit headers included by the window system:"; echo "$hits"; exit 1
fi
exit 0
