#!/usr/bin/env bash
# Runs the front end's open-and-paint harness under Wine and Xvfb: three corpus drawings and a generated
# drawing of about 1 000 000 segments and 100 000 texts (written into the build tree, never committed).
# One JSON line per drawing, each from its own process so that the peak working set is the drawing's.
# Then the wiring mix twice, its wires continuous and all DASHED, for the cost of line patterns (open
# time, index build and frames at fit-all zoom).
# Then the search step on 12 000 texts and on gen_dxf_drawing's search mix, written by the native tree's
# generator (or GEN_DXF_DRAWING's) at each scale of SEARCH_MIX_SCALES (default 0.05: 50 000 texts, 5 000
# terminal blocks, 2 500 wires). At 0.05 the mix's 80 000 placed texts stay under the index's cap of
# 100 000, so the wire-number attributes are indexed and their markers resolve by ink; at 0.1 and above
# the generator's texts, written before its terminal blocks, fill the cap first: the index keeps no
# attribute and the wire-number markers all take the unresolved path. SEARCH_MIX_SCALES="0.05 1"
# measures both.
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

# The wiring mix, continuous and with every wire DASHED.
generator=${GEN_DXF_DRAWING:-$ROOT/build/native/bench/gen_dxf_drawing}
if [ -x "$generator" ]; then
  for dashed in "" --dashed; do
    wiring="$build/bench/wiring${dashed:+_dashed}.dxf"
    [ -s "$wiring" ] || "$generator" --mix wiring $dashed "$wiring"
    with_wine_display 1920x1080 timeout 900 wine "$bench" "$(winpath "$wiring")" ||
      echo "{\"file\":\"$wiring\",\"exit\":$?}"
  done
else
  echo "no $generator: build the native preset's gen_dxf_drawing target for the wiring mix" >&2
fi

# The search step: 12 000 texts "W0" … "W11999" searched for "W" under "文字 / 属性".
texts="$build/bench/texts_12000.dxf"
if [ ! -s "$texts" ]; then
  python3 - "$texts" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n")
    for i in range(12000):
        f.write("  0\nTEXT\n  5\n%X\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n%d.0\n 20\n%d.0\n 30\n0.0\n"
                " 40\n2.5\n  1\nW%d\n100\nAcDbText\n" % (0x100 + i, (i % 100) * 20, (i // 100) * 10, i))
    f.write("  0\nENDSEC\n  0\nEOF\n")
PY
fi
with_wine_display 1920x1080 timeout 900 wine "$bench" --search 1:W "$(winpath "$texts")" ||
  echo "{\"file\":\"$texts\",\"exit\":$?}"

# The search mix: texts "T0" … searched for "T12" under "文字 / 属性", and the wire number "10001" (on
# two terminals and a wire) under "线号".
for scale in ${SEARCH_MIX_SCALES:-0.05}; do
  mix="$build/bench/search_mix_$scale.dxf"
  if [ ! -s "$mix" ]; then
    if [ -x "$generator" ]; then
      "$generator" --mix search --scale "$scale" "$mix"
    else
      echo "no $generator: build the native preset's gen_dxf_drawing target for the search mix" >&2
      exit 0
    fi
  fi
  for search in 1:T12 2:10001; do
    with_wine_display 1920x1080 timeout 1800 wine "$bench" --search "$search" "$(winpath "$mix")" ||
      echo "{\"file\":\"$mix\",\"search\":\"$search\",\"exit\":$?}"
  done
done
