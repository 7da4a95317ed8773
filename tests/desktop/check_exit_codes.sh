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
# The headless PDF export: a command line it cannot take, a drawing it cannot open.
expect_exit 2 --export-pdf a.dxf
expect_exit 2 --export-pdf a.dxf out.pdf --layout A --all-layouts
expect_exit 3 --export-pdf "$(windows_path "$DESKTOP_WORK/missing.dxf")" "$(windows_path "$DESKTOP_WORK/out.pdf")"
# The headless search of a folder: a command line it cannot take, a folder it cannot search, and
# one it writes the results of.
expect_exit 2 --search-folder
expect_exit 2 --search-folder 'C:\a'
expect_exit 2 --search-folder 'C:\a' 101 --mode
expect_exit 2 --search-folder 'C:\a' 101 --mode x
expect_exit 2 --search-folder 'C:\a' 101 --out a.json --out b.json
folder=$DESKTOP_WORK/search-folder
rm -rf "$folder"
mkdir -p "$folder/sheets" "$folder/empty"
printf '0\nSECTION\n2\nENTITIES\n0\nTEXT\n5\n2A\n8\n0\n10\n1\n20\n2\n30\n0\n40\n2.5\n1\nW101\n0\nENDSEC\n0\nEOF\n' \
  >"$folder/sheets/a.dxf"
printf 'not a drawing' >"$folder/sheets/b.dxf"
expect_exit 7 --search-folder "$(windows_path "$folder/missing")" 101
expect_exit 7 --search-folder "$(windows_path "$folder/empty")" 101
expect_exit 2 --search-folder "$(windows_path "$folder/sheets")" 101 --category 99
expect_exit 8 --search-folder "$(windows_path "$folder/sheets")" 101 --out "$(windows_path "$folder/missing/out.json")"
expect_exit 0 --search-folder "$(windows_path "$folder/sheets")" 101 --mode 2 --out "$(windows_path "$folder/out.json")"
json=$(cat "$folder/out.json" 2>/dev/null)
check "search-folder JSON names the hit" \
  "$(grep -q '"layout":"Model","layout_index":0,"kind":"text","text":"W101",.*"handle":"2A"' <<<"$json"; echo $?)" "$json"
check "search-folder JSON lists the failed file" \
  "$(grep -q 'b.dxf","error":"' <<<"$json"; echo $?)" "$json"
finish
