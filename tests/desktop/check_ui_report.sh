#!/usr/bin/env bash
# The "--ui-diagnostics" report, the layers window and the settings window, driven by desktop_driver on
# a 3840 × 2400 screen at 96 dpi.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 3840x2400 bash "$0" --inner
  exit $?
fi
work="$DESKTOP_WORK/ui_report"
rm -rf "$work"
mkdir -p "$work/Output/bin"
exe="$work/Output/bin/Brenlow.exe"
cp "$BRENLOW_EXE" "$exe"
win_exe=$(windows_path "$exe")
report="$(windows_path "$work")\\Output\\report.json"
checks="$(dirname "$0")/ui_report_checks.py"
corpus="$ROOT/../shared/fixtures/corpus"
ini_dir="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/Velkora/QuarnelViewer"

drive() {  # drive OUTPUT ARGS...: runs the driver, keeps its lines
  local out=$1
  shift
  timeout 300 wine "$DESKTOP_DRIVER" "$@" >"$out" 2>/dev/null || true
  # On a loaded machine Wine can fail to start the driver, or a starting viewer can stay without a
  # window past the driver's 30 s (the driver then ends it: no window, no exit code). Those starts
  # alone are tried once more; a viewer that ended by itself is not.
  if ! grep -q '^{"step"\|^{"poll"' "$out" && { [ ! -s "$out" ] || grep -q '"window":null.*"exit_code":null' "$out"; }; then
    echo "note: no viewer window in time ($(tail -c 200 "$out")); once more"
    timeout 300 wine "$DESKTOP_DRIVER" "$@" >"$out" 2>/dev/null || true
  fi
}
scenario() {  # scenario NAME OUTPUT [ARGS]
  python3 "$checks" "$@" || failures=$((failures + 1))
}

# Without the option no file appears.
rm -f "$work/Output/report.json"
drive "$work/plain.txt" "$win_exe"
check "no report without --ui-diagnostics" "$([ ! -e "$work/Output/report.json" ]; echo $?)"

rm -f "$ini_dir/display.ini"
drive "$work/none.txt" --report "$report" --step command:210 --step describe:layers \
  --step post:main:300:123:0:-1 --step key:main:0:27 "$win_exe" --ui-diagnostics "$report"
scenario no_drawing "$work/none.txt"
scenario format "$work/none.txt"

if [ -f "$corpus/r13/v.dxf" ]; then
  drive "$work/v.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" \
    --step command:210 --step describe:layers \
    --step settext:layers:220:R-DOOR-OTLN --step count:layers:210 --step lclick:layers:210:20:19 \
    --step settext:layers:220:R-DOOR-ANNO --step lclick:layers:210:100:19 --step click:layers:223 \
    --step click:layers:222 --step click:layers:221 --step click:layers:222 --step click:layers:224 \
    --step settext:layers:220:L --step count:layers:210 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  scenario drawing "$work/v.txt"
  scenario format "$work/v.txt"

  # Three keypad-plus zooms bring the drawing under the header band.
  drive "$work/zoom.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" \
    --step key:main:0:107 --step key:main:0:107 --step key:main:0:107 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  scenario zoomed "$work/zoom.txt"

  rm -f "$ini_dir/display.ini"
  drive "$work/settings.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" \
    --step command:240 --step describe:settings --step settext:settings:503:7 --step key:settings:503:13 \
    --step trackbar:settings:502:150 --step click:settings:505 --step key:settings:501:27 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  scenario settings_window "$work/settings.txt"

  # 213 keeps the light canvas in the same file.
  drive "$work/light.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" --step command:213 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  grep -q '^LightCanvas=1' "$ini_dir/display.ini" 2>/dev/null
  check "213 writes LightCanvas=1" $?
  rm -f "$ini_dir/display.ini"

  # Ctrl+W (241) keeps the line-weight choice there too, and the next start reads it back: a
  # second Ctrl+W turns it off again.
  drive "$work/weights.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" --step command:241 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  grep -q '^LineWeights=1' "$ini_dir/display.ini" 2>/dev/null
  check "241 writes LineWeights=1" $?
  drive "$work/weights_again.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" --step command:241 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  grep -q '^LineWeights=0' "$ini_dir/display.ini" 2>/dev/null
  check "241 after a restart writes LineWeights=0" $?
  rm -f "$ini_dir/display.ini"

  # A regular file where the folder should be: changes apply but are not kept.
  rm -rf "$ini_dir"
  touch "$ini_dir"
  drive "$work/blocked.txt" --until-title "v.dxf — CAD查看器桌面端" --report "$report" \
    --step command:240 --step settext:settings:503:7 --step key:settings:503:13 \
    "$win_exe" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report"
  python3 - "$work/blocked.txt" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.startswith('{"step"')]
r = lines[-1]["report"] if lines else None
ok = r is not None and r["route_line_width_logical"] == 7 and r["settings_persist_succeeded"] is False
print("" if ok else r and (r["route_line_width_logical"], r["settings_persist_succeeded"]))
sys.exit(0 if ok else 1)
PY
  check "a file in place of the folder: applied, not kept" $?
  rm -f "$ini_dir"
else
  echo "skip the drawing checks: $corpus/r13/v.dxf is absent"
fi

# The harness's generated drawing, polled from the start while it loads.
if [ -n "${DESKTOP_BENCH:-}" ] && [ -f "$DESKTOP_BENCH" ]; then
  grid="$work/grid.dxf"
  timeout 300 wine "$DESKTOP_BENCH" --write-grid "$(windows_path "$work")\\grid.dxf" 400000 20000 >/dev/null 2>&1
  check "the harness writes its drawing" "$([ -s "$grid" ]; echo $?)"
  drive "$work/poll.txt" --report "$report" --poll-load "$win_exe" "$(windows_path "$grid")" --ui-diagnostics "$report"
  scenario polled_load "$work/poll.txt"
  rm -f "$grid"
else
  check "desktop_bench is built (DESKTOP_BENCH)" 1 "${DESKTOP_BENCH:-unset}"
fi

# The layout tabs of layout.dxf in Brenlow.exe: model space and Layout1; the next-layout command
# (Ctrl+PageDown) builds and shows Layout1 (the driver waits for the build), the next once more stays
# there, the previous (Ctrl+PageUp) goes back to model space.
layouts="$ROOT/../shared/fixtures/kinds/layout.dxf"
if [ -f "$layouts" ]; then
  drive "$work/layouts.txt" --until-title "layout.dxf — CAD查看器桌面端" --report "$report" \
    --step command:251 --step until:layout_building:-1 --step command:251 --step command:250 \
    "$win_exe" "$(windows_path "$layouts")" --ui-diagnostics "$report"
  scenario layouts "$work/layouts.txt"
fi

# display.ini placed before the start: light, width, percent, persisted width and percent, persisted.
while read -r content expected; do
  mkdir -p "$ini_dir"
  if [ "$content" = none ]; then rm -f "$ini_dir/display.ini"; else printf '%b' "$content" >"$ini_dir/display.ini"; fi
  drive "$work/ini.txt" --report "$report" "$win_exe" --ui-diagnostics "$report"
  echo "display.ini: $content"
  # shellcheck disable=SC2086
  scenario settings_start "$work/ini.txt" $expected
done <<'CASES'
none 0 10 100 -1 -1 0
[Display]\nRouteLineWidth=0\nMarkerSizePercent=100\n 0 10 100 0 100 0
[Display]\nRouteLineWidth=31\nMarkerSizePercent=100\n 0 10 100 31 100 0
[Display]\nRouteLineWidth=abc\nMarkerSizePercent=100\n 0 10 100 0 100 0
[Display]\nRouteLineWidth=7\nMarkerSizePercent=49\n 0 7 100 7 49 0
[Display]\nRouteLineWidth=7\nMarkerSizePercent=181\n 0 7 100 7 181 0
[Display]\nLightCanvas=2\nRouteLineWidth=7\nMarkerSizePercent=150\n 0 7 150 7 150 1
[Display]\nLightCanvas=1\n 1 10 100 -1 -1 0
CASES
rm -f "$ini_dir/display.ini"
finish
