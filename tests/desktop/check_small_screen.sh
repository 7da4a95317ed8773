#!/usr/bin/env bash
# The settings window on a 400 × 360 screen: it takes the whole work area and cannot be sized below
# 380 × 360.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 400x360 bash "$0" --inner
  exit $?
fi
corpus="$ROOT/../shared/fixtures/corpus"
if [ ! -f "$corpus/r13/v.dxf" ]; then
  echo "skip: $corpus/r13/v.dxf is absent"
  finish
  exit 0
fi
work="$DESKTOP_WORK/small_screen"
rm -rf "$work"
mkdir -p "$work/Output/bin"
cp "$BRENLOW_EXE" "$work/Output/bin/Brenlow.exe"
report="$(windows_path "$work")\\Output\\report.json"
timeout 300 wine "$DESKTOP_DRIVER" --until-title "v.dxf — CAD查看器桌面端" --report "$report" \
  --step command:240 --step describe:settings --step size:settings:300:200 --step describe:settings \
  "$(windows_path "$work/Output/bin/Brenlow.exe")" "$(windows_path "$corpus/r13/v.dxf")" --ui-diagnostics "$report" \
  >"$work/out.txt" 2>/dev/null || true
python3 - "$work/out.txt" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.startswith('{"step"')]
win = lines[2].get("result") if len(lines) > 2 else None
ok = win is not None and win["window"] == {"x": 0, "y": 0, "width": 400, "height": 360}
print("" if ok else (win and win["window"]))
sys.exit(0 if ok else 1)
PY
check "400 x 360 at (0, 0)" $?
python3 - "$work/out.txt" <<'PY'
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8") if l.startswith('{"step"')]
win = lines[4].get("result") if len(lines) > 4 else None
ok = win is not None and (win["window"]["width"], win["window"]["height"]) == (380, 360)
print("" if ok else (win and win["window"]))
sys.exit(0 if ok else 1)
PY
check "sized to 300 x 200, it stays 380 x 360" $?
finish
