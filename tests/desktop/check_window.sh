#!/usr/bin/env bash
# The main window as the program opens it on a 1366 × 728 screen at 96 dpi, read by the driver.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 1366x728 bash "$0" --inner
  exit $?
fi
mkdir -p "$DESKTOP_WORK"

check_empty_window() {  # check_empty_window LABEL ARGS...
  local label=$1 exe
  exe=$(windows_path "$2")
  shift 2
  local report rc=0
  report=$(timeout 120 wine "$DESKTOP_DRIVER" "$exe" "$@" 2>/dev/null) || rc=$?
  echo "$label: $report"
  check "$label: window found" "$rc"
  has() { case "$report" in *"$1"*) return 0 ;; *) return 1 ;; esac; }
  has '"window":{"x":43,"y":16,"width":1280,"height":696}'
  check "$label: 1280 x 696 at (43, 16)" $?
  has '"title":"CAD查看器桌面端"'
  check "$label: title" $?
  has '"caption":false'
  check "$label: no caption style" $?
  has '{"id":300,"class":"QuarnelViewer.Canvas","x":0,"y":0,"width":1280,"height":696,"visible":true'
  check "$label: the canvas fills the client area" $?
  has '{"id":230,"class":"Button","x":547,"y":312,"width":186,"height":72,"visible":true,"enabled":true,"text":"打开图纸"}'
  check "$label: the open button, centred" $?
  has '{"id":218,"class":"Button","x":1236,"y":9,"width":36,"height":38,"visible":true'
  check "$label: the close button" $?
  local visible
  visible=$(printf '%s' "$report" | grep -o '{"id":[0-9]*,[^{}]*"visible":true' | grep -o '"id":[0-9]*' |
    tr -d '"id:' | sort -n | tr '\n' ' ')
  check "$label: only 218, 230 and 300 are visible" "$([ "$visible" = "218 230 300 " ]; echo $?)" "got $visible"
  has '"exit_code":0}'
  check "$label: WM_CLOSE ends the process with 0" $?
}

check_empty_window "plain start" "$BRENLOW_EXE"
check_empty_window "self-test with more" "$BRENLOW_EXE" --self-test x

# A report below the executable's "output" folder is accepted, whatever the capitals.
rm -rf "$DESKTOP_WORK/Output"
mkdir -p "$DESKTOP_WORK/Output/bin" "$DESKTOP_WORK/OUTPUT/x" 2>/dev/null || true
cp "$BRENLOW_EXE" "$DESKTOP_WORK/Output/bin/Brenlow.exe"
report_path="$(windows_path "$DESKTOP_WORK")\\OUTPUT\\x\\R.JSON"
check_empty_window "accepted diagnostics" "$DESKTOP_WORK/Output/bin/Brenlow.exe" --ui-diagnostics "$report_path"

# A drawing, "--smoke" and a second drawing: the second is opened and names the window.
corpus="$ROOT/../shared/fixtures/corpus"
if [ -f "$corpus/sample_2018.dxf" ] && [ -f "$corpus/sample_2000.dxf" ]; then
  title="sample_2000.dxf — CAD查看器桌面端"
  rc=0
  report=$(timeout 300 wine "$DESKTOP_DRIVER" --until-title "$title" "$(windows_path "$BRENLOW_EXE")" \
    "$(windows_path "$corpus/sample_2018.dxf")" --smoke "$(windows_path "$corpus/sample_2000.dxf")" \
    2>/dev/null) || rc=$?
  echo "smoke: $report"
  check "smoke: window found" "$rc"
  case "$report" in *"\"title\":\"$title\""*) r=0 ;; *) r=1 ;; esac
  check "smoke: the second drawing names the window" "$r"
fi
finish
