#!/usr/bin/env bash
# The search window and the search run, driven by desktop_driver on a 3840 × 2400 screen at 96 dpi;
# with --small, the window's size on an 800 × 600 screen (a ctest test of its own, on a screen of
# its own).
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" = --small ]; then
  with_wine_display 800x600 bash "$0" --inner-small
  exit $?
fi
if [ "${1:-}" != --inner ] && [ "${1:-}" != --inner-small ]; then
  with_wine_display 3840x2400 bash "$0" --inner
  exit $?
fi
if [ "$1" = --inner-small ]; then
  work="$DESKTOP_WORK/search_small"
  rm -rf "$work"
  mkdir -p "$work/Output/bin"
  cp "$BRENLOW_EXE" "$work/Output/bin/Brenlow.exe"
  report="$(windows_path "$work")\\Output\\report.json"
  timeout 300 wine "$DESKTOP_DRIVER" --until-title "markers.dxf — CAD查看器桌面端" --report "$report" \
    --step command:209 --step describe:search "$(windows_path "$work/Output/bin/Brenlow.exe")" \
    "$(windows_path "$ROOT/tests/desktop/data/markers.dxf")" --ui-diagnostics "$report" >"$work/out.txt" \
    2>/dev/null || true
  python3 "$(dirname "$0")/search_checks.py" small_screen "$work/out.txt" || failures=$((failures + 1))
  finish
  exit 0
fi
work="$DESKTOP_WORK/search"
rm -rf "$work"
mkdir -p "$work/Output/bin"
exe="$work/Output/bin/Brenlow.exe"
cp "$BRENLOW_EXE" "$exe"
win_exe=$(windows_path "$exe")
report="$(windows_path "$work")\\Output\\report.json"
checks="$(dirname "$0")/search_checks.py"
data="$ROOT/tests/desktop/data"

drive() {  # drive OUTPUT TITLE DRAWING STEPS...: runs the driver on a drawing, keeps its lines
  local out=$1 title=$2 drawing=$3
  shift 3
  local args=()
  for s in "$@"; do args+=(--step "$s"); done
  timeout 300 wine "$DESKTOP_DRIVER" --until-title "$title — CAD查看器桌面端" --report "$report" "${args[@]}" \
    "$win_exe" "$(windows_path "$drawing")" --ui-diagnostics "$report" >"$out" 2>/dev/null || true
}
scenario() {  # scenario NAME OUTPUT
  python3 "$checks" "$@" || failures=$((failures + 1))
}

drive "$work/markers.txt" markers.dxf "$data/markers.dxf" \
  command:209 describe:search select:search:201:1 settext:search:202:K1 key:search:202:13 \
  select:search:204:1 select:search:204:2 click:search:207 click:search:206 click:search:208 \
  click:search:205 click:search:231
scenario markers "$work/markers.txt"

# A click inside the flag of row 2 (where the first run placed it) selects that row; once 205 shows every
# flag again and layer "B" is hidden, "K12" keeps its marker on the text's layout box.
click=$(python3 "$checks" flag_centre "$work/markers.txt" 5 2)
drive "$work/markers_click.txt" markers.dxf "$data/markers.dxf" \
  command:209 select:search:201:1 settext:search:202:K1 key:search:202:13 "lclick:main:300:${click:-0:0}" \
  click:search:205 command:210 settext:layers:220:B lclick:layers:210:20:19
scenario markers_click "$work/markers_click.txt"

drive "$work/fuzzy.txt" markers.dxf "$data/markers.dxf" \
  command:209 select:search:201:2 click:search:232 click:search:232 select:search:201:3
scenario fuzzy "$work/fuzzy.txt"

# Wiring drawings: the branch-attribute drawing in both forms, and wires "10", "10" and "101".
if wine "$WIRING_DRAWINGS" "$(windows_path "$work")" >/dev/null 2>&1; then
  for form in utf8 gbk; do
    drive "$work/m0_$form.txt" "m0_$form.dxf" "$work/m0_$form.dxf" \
      command:209 select:search:201:2 settext:search:202:101 key:search:202:13 click:search:232 \
      click:search:232 select:search:201:5 settext:search:202:S1 key:search:202:13 select:search:201:6 \
      settext:search:202:K1 key:search:202:13 select:search:201:3 settext:search:202:10 key:search:202:13
    scenario m0 "$work/m0_$form.txt"
  done
  drive "$work/tens.txt" tens.dxf "$work/tens.dxf" \
    command:209 select:search:201:2 click:search:232 settext:search:202:10 key:search:202:13
  scenario tens "$work/tens.txt"
else
  check "wiring drawings written" 1
fi

# 12 000 texts "W0" … "W11999".
python3 - "$work/many.dxf" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n")
    for i in range(12000):
        f.write("  0\nTEXT\n  5\n%X\n100\nAcDbEntity\n  8\n0\n100\nAcDbText\n 10\n%d.0\n 20\n%d.0\n 30\n0.0\n"
                " 40\n2.5\n  1\nW%d\n100\nAcDbText\n" % (0x100 + i, (i % 100) * 20, (i // 100) * 10, i))
    f.write("  0\nENDSEC\n  0\nEOF\n")
PY
drive "$work/many.txt" many.dxf "$work/many.dxf" \
  command:209 select:search:201:1 settext:search:202:W key:search:202:13
scenario many "$work/many.txt"
finish
