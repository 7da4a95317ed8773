#!/usr/bin/env bash
# External references in the viewer: a host whose reference lies beside it shows the referenced
# drawing's content (its text is drawn and found), and the references window (外部参照, command 246)
# lists that reference as loaded and a missing one as not found. Host and references are written here.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 1920x1200 bash "$0" --inner
  exit $?
fi
work="$DESKTOP_WORK/references"
rm -rf "$work"
mkdir -p "$work/Output/bin" "$work/drawings"
exe="$work/Output/bin/Brenlow.exe"
cp "$BRENLOW_EXE" "$exe"
win_exe=$(windows_path "$exe")
report="$(windows_path "$work")\\Output\\report.json"

# host.dxf: its own text and line, a reference PLAN to plan.dxf beside it and GONE to a file that is
# not there; plan.dxf: a line and the text XREFPLAN-7.
python3 - "$work/drawings" <<'PY'
import sys
folder = sys.argv[1]

def pairs(*items):
    return "".join("%3d\n%s\n" % (code, value) for code, value in items)

def drawing(text, references):
    out = pairs((0, "SECTION"), (2, "BLOCKS"))
    for name, path in references:
        out += pairs((0, "BLOCK"), (8, "0"), (2, name), (70, 4), (10, 0), (20, 0), (30, 0), (3, name), (1, path),
                     (0, "ENDBLK"), (8, "0"))
    out += pairs((0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"),
                 (0, "LINE"), (8, "0"), (10, 0), (20, 0), (30, 0), (11, 100), (21, 60), (31, 0),
                 (0, "TEXT"), (8, "0"), (10, 10), (20, 10), (30, 0), (40, 5), (1, text))
    for i, (name, _) in enumerate(references):
        out += pairs((0, "INSERT"), (8, "0"), (2, name), (10, 120 * (i + 1)), (20, 0), (30, 0))
    return out + pairs((0, "ENDSEC"), (0, "EOF"))

with open(folder + "/plan.dxf", "w", newline="\r\n") as f:
    f.write(drawing("XREFPLAN-7", []))
with open(folder + "/host.dxf", "w", newline="\r\n") as f:
    f.write(drawing("HOSTSHEET-1", [("PLAN", "plan.dxf"), ("GONE", "gone.dxf")]))
PY

out="$work/driver.txt"
timeout 300 wine "$DESKTOP_DRIVER" --until-title "host.dxf — CAD查看器桌面端" --report "$report" \
  --step command:246 --step describe:references \
  --step command:209 --step select:search:201:1 --step settext:search:202:XREFPLAN --step key:search:202:13 \
  "$win_exe" "$(windows_path "$work/drawings/host.dxf")" --ui-diagnostics "$report" >"$out" 2>/dev/null || true
python3 "$(dirname "$0")/references_checks.py" "$out" || failures=$((failures + 1))
finish
