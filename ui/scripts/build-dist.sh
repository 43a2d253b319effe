#!/usr/bin/env bash
# Builds the interface into the given folder (the C++ build embeds it from
# there): packages when needed, type check, bundle.
set -euo pipefail
ui=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: build-dist.sh <output folder>}
"$ui/scripts/ensure-deps.sh"
cd "$ui"
npx --no-install vue-tsc --noEmit
npx --no-install vite build --outDir "$out" --emptyOutDir --logLevel warn
