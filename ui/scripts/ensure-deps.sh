#!/usr/bin/env bash
# Installs the locked npm packages (npm ci) when ui/node_modules is missing or
# was installed from another package-lock.json. Several build folders may call
# this at once; a lock file makes them take turns.
set -euo pipefail
ui=$(cd "$(dirname "$0")/.." && pwd)
cd "$ui"

# vite and vitest need Node.js 20.19 or newer.
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a===20&&b>=19)?0:1)'; then
  echo "ui: Node.js 20.19 or newer is needed (found $(node --version 2>/dev/null || echo none))" >&2
  exit 1
fi

exec 9>"$ui/.npm-install.lock"
flock 9
want=$(sha256sum package-lock.json | cut -c1-64)
have=$(cat node_modules/.sidelane-lock-hash 2>/dev/null || true)
if [ "$want" != "$have" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$want" > node_modules/.sidelane-lock-hash
fi
