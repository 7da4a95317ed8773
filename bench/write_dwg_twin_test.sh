#!/usr/bin/env bash
# write_dwg_twin_test.sh GEN TWIN BENCH: a small wiring mix and its DWG twin open alike: the same
# scene counts and extents, the same search records (wires found by their extended data, routed
# through the terminals' link ids, attributes by their Chinese tags), and the twin writer leaves
# nothing out.
set -u
gen=$1
twin=$2
bench=$3
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"

"$gen" --mix wiring --scale 0.01 "$work/wiring.dxf" || fail "gen_dxf_drawing wrote no drawing"
report=$("$twin" "$work/wiring.dxf" "$work/wiring.dwg") || fail "write_dwg_twin failed: $report"
case $report in *'"skipped":{}'*) ;; *) fail "the twin left entities out: $report" ;; esac
# The same, read back from each file.
figures() {
  local line
  line=$("$bench" --stage open --threads 1 "$1")
  case $line in *'"status":0,'*) ;; *) fail "$1: the open failed: $line" ;; esac
  grep -o '"snapshot":{[^}]*}\|"link_mode":[0-9]*\|"kinds":{[^}]*}\|"routed":[0-9]*\|"failures":\[[^]]*\]' <<<"$line" |
    tr '\n' ' '
}
dxf=$(figures "$work/wiring.dxf")
dwg=$(figures "$work/wiring.dwg")
case $dxf in *'"kinds":{"wire":100,'*) ;; *) fail "the DXF's records are not those of the wiring mix: $dxf" ;; esac
[ "$dxf" = "$dwg" ] || fail "the twin opens as $dwg, its DXF as $dxf"

[ "$failures" = 0 ] && echo "ok"
exit $((failures != 0))
