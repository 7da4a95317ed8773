#!/usr/bin/env bash
# The project search window over a folder of wiring sheets, driven by desktop_driver on a 3840 × 2400
# screen at 96 dpi: the hits listed per drawing, a sheet that cannot be read listed with its error, a
# chosen hit opening its drawing with the hit found and highlighted there, and a search through the
# slow sheets of its subfolder stopped by the stop button and by Esc.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 3840x2400 bash "$0" --inner
  exit $?
fi
work="$DESKTOP_WORK/project_search"
rm -rf "$work"
mkdir -p "$work/Output/bin" "$work/sheets"
exe="$work/Output/bin/Brenlow.exe"
cp "$BRENLOW_EXE" "$exe"
report="$(windows_path "$work")\\Output\\report.json"
checks="$(dirname "$0")/project_search_checks.py"

if ! wine "$WIRING_DRAWINGS" "$(windows_path "$work/sheets")" >/dev/null 2>&1; then
  check "wiring drawings written" 1
  finish
  exit 1
fi
printf 'not a drawing' >"$work/sheets/broken.dxf"
printf '101' >"$work/sheets/notes.txt"
# Searched only with the subfolders: a hundred names of one large sheet, so that a search through
# them still runs when the next step stops it.
python3 "$checks" sheets "$work/sheets/slow" 100

# Opened on tens.dxf: wire 101 searched (线号, exact) through its folder, until the search no longer
# runs (step 4); row 3 is the first hit of m0_gbk.dxf (broken.dxf, then m0_gbk.dxf's own row and its
# layout row), opened until the jump is no longer on its way (6); Esc with no search running hides
# the window. Then, shown again with its subfolders (step 9): the search started (10) and
# stopped by its button (11), nothing published a second later (12), started again (13) and stopped
# by Esc (14), and Esc then hides the window (15).
timeout 300 wine "$DESKTOP_DRIVER" --until-title "tens.dxf — CAD查看器桌面端" --report "$report" \
  --step command:242 --step settext:project:603:101 --step click:project:604 --step while:phase:running \
  --step select:project:607:3 --step while:jump:opening --step key:project:603:27 \
  --step command:242 --step click:project:605 --step click:project:604 --step click:project:604 \
  --step sleep:1000 --step click:project:604 --step key:project:603:27 --step key:project:603:27 \
  "$(windows_path "$exe")" "$(windows_path "$work/sheets/tens.dxf")" --ui-diagnostics "$report" \
  >"$work/out.txt" 2>/dev/null || true
python3 "$checks" folder "$work/out.txt" || failures=$((failures + 1))
finish
