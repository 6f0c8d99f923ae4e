#!/bin/bash
# Remakes docs/screenshots/*.png: builds kvelt-screenshots and runs it off screen (no display
# needed) on the virtual meter line with sim/examples/three-meters.json.
# KVELT_BUILD names the build folder (build-screenshots), KVELT_JOBS the parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
kvelt_install_missing
build=${KVELT_BUILD:-build-screenshots}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${KVELT_JOBS:-$(nproc)}" --target kvelt-screenshots
QT_QPA_PLATFORM=offscreen "$build/kvelt-screenshots" docs/screenshots sim/examples/three-meters.json
