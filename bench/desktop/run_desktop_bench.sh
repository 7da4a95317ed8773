#!/usr/bin/env bash
# Runs the front end's open-and-paint harness under Wine and Xvfb: three corpus drawings and a generated
# drawing of about 1 000 000 segments and 100 000 texts (written into the build tree, never committed).
# One JSON line per drawing, each from its own process so that the peak working set is the drawing's.
#
#   bench/desktop/run_desktop_bench.sh [BUILD_DIR]   (default build/windows, built with the windows preset)
set -euo pipefail
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/dev/common.sh"
build=${1:-$ROOT/build/windows}
bench="$build/bench/desktop_bench.exe"
[ -f "$bench" ] || { echo "no $bench: build the windows preset's desktop_bench target first" >&2; exit 2; }
ensure_wine_prefix
winpath() { winepath -w "$1" 2>/dev/null; }

corpus="$ROOT/../shared/fixtures/corpus"
files=()
for name in example_2000.dxf example_r13.dxf example_2018.dxf; do
  [ -f "$corpus/$name" ] && files+=("$(cd "$corpus" && pwd)/$name")
done
grid="$build/bench/grid_1m_segments.dxf"
if [ ! -s "$grid" ]; then
  wine "$bench" --write-grid "$(winpath "$grid")" 1000000 100000
fi
files+=("$grid")

for f in "${files[@]}"; do
  with_wine_display 1920x1080 timeout 900 wine "$bench" "$(winpath "$f")" || echo "{\"file\":\"$f\",\"exit\":$?}"
done
