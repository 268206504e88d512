#!/bin/sh
# Fails when a source file outside platform/ (and tests/platform/) includes a
# Qt header.
cd "$1" || exit 2
hits=$(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]+|Qt[A-Za-z]*/)' \
  --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
  common launcher designer importer photocomp manager inieditor nodes tools bench 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Qt headers included outside platform/:"; echo "$hits"; exit 1
fi
exit 0
