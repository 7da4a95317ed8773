#!/usr/bin/env bash
# The command-line modes that end before any window exists, with their exit codes.
source "$(dirname "$0")/check_common.sh"
ensure_wine_prefix
mkdir -p "$DESKTOP_WORK"
expect_exit() {  # expect_exit CODE ARGS...
  local expected=$1
  shift
  local rc=0
  timeout 120 wine "$BRENLOW_EXE" "$@" >/dev/null 2>&1 || rc=$?
  check "exit $expected for: $*" "$([ "$rc" -eq "$expected" ]; echo $?)" "got $rc"
}
expect_exit 2 --export-licenses
expect_exit 2 --export-licenses 'C:\a' 'C:\b'
expect_exit 2 --export-source-components
expect_exit 2 --render-preview a.dxf
expect_exit 2 --render-preview a.dxf out.png --layout
expect_exit 2 --render-preview a.dxf out.png --layout A --layout B
expect_exit 2 --render-preview a.dxf out.png --layout A --dpi 150
expect_exit 2 --render-preview a.dxf out.png --dpi
expect_exit 2 --render-preview a.dxf out.png --dpi 96 x
expect_exit 2 --render-preview a.dxf out.png --dpi 150
expect_exit 2 --render-preview a.dxf out.png --DPI 144
expect_exit 2 --render-preview a.dxf out.png --lineweights --lineweights
expect_exit 2 --render-preview a.dxf out.png --lineweights --dpi 150
expect_exit 2 --render-preview a.dxf --lineweights out.png
expect_exit 2 a.dxf --ui-diagnostics 'C:\report.json'
expect_exit 3 --render-preview "" out.png
expect_exit 3 --render-preview "" out.png --dpi 120 --lineweights
finish
