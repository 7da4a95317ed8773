#!/usr/bin/env bash
# "--register-file-associations" and "--default-apps" in the test prefix, read back with reg export.
source "$(dirname "$0")/check_common.sh"
ensure_wine_prefix
work="$DESKTOP_WORK/associations"
rm -rf "$work"
mkdir -p "$work/App Folder"
exe="$work/App Folder/Brenlow.exe"
cp "$BRENLOW_EXE" "$exe"
win_exe=$(windows_path "$exe")

run() {  # the exit code; what Wine and the program printed is kept for a failed check to show
  local rc=0
  timeout 120 wine "$@" >"$work/run.txt" 2>&1 || rc=$?
  echo "$rc"
}
said() { tr -d '\r' <"$work/run.txt" | tail -5 | tr '\n' ' '; }
dump() {  # dump: the viewer's keys as text
  local key out=""
  for key in 'HKCU\Software\Classes\QuarnelViewer.Drawing' 'HKCU\Software\Classes\Applications\Brenlow.exe' \
    'HKCU\Software\Classes\.dwg' 'HKCU\Software\Classes\.dxf' 'HKCU\Software\RegisteredApplications'; do
    # Every key exists once the program has run, so an export that writes nothing is Wine failing
    # to start under load: tried again, up to three times.
    for _ in 1 2 3; do
      rm -f "$work/part.reg"
      wine reg export "$key" "$(windows_path "$work")\\part.reg" /y >/dev/null 2>&1
      [ -s "$work/part.reg" ] && break
    done
    [ -f "$work/part.reg" ] && out+=$(iconv -f UTF-16LE -t UTF-8 "$work/part.reg" | sed '1s/^\xEF\xBB\xBF//' | tr -d '\r')$'\n'
  done
  printf '%s' "$out"
}

# Clean keys from an earlier run, so that the dump shows what this run wrote.
for key in 'HKCU\Software\Classes\QuarnelViewer.Drawing' 'HKCU\Software\Classes\Applications\Brenlow.exe' \
  'HKCU\Software\Classes\.dwg' 'HKCU\Software\Classes\.dxf'; do
  wine reg delete "$key" /f >/dev/null 2>&1 || true
done

rc=$(run "$exe" --register-file-associations)
check "--register-file-associations exits 0" "$rc" "$(said)"
first=$(dump)
printf '%s\n' "$first" >"$work/first.txt"
reg_exe=$(printf '%s' "$win_exe" | sed 's/\\/\\\\/g')
has() { grep -qF -- "$1" "$work/first.txt"; }
has "@=\"\\\"$reg_exe\\\" \\\"%1\\\"\""
check "open command with the exe's Windows path" $?
has "@=\"\\\"$reg_exe\\\",0\""
check "icon reference" $?
has '"FriendlyAppName"="CAD查看器桌面端"'
check "application name" $?
has '"QuarnelViewer.Drawing"=hex(0):'
check "OpenWithProgids as REG_NONE" $?
has '"QuarnelViewer"="Software\\Classes\\QuarnelViewer.Drawing\\Capabilities"'
check "registered application" $?
has '"ApplicationDescription"="CAD查看器桌面端：只读查看 DWG / DXF 图纸，并按线号查找。"'
check "description" $?
# No unnamed value directly under the extension keys.
python3 - "$work/first.txt" <<'PY'
import sys
key = None
bad = []
for line in open(sys.argv[1], encoding="utf-8"):
    line = line.rstrip("\n")
    if line.startswith("["):
        key = line
    elif line.startswith("@=") and key in ("[HKEY_CURRENT_USER\\Software\\Classes\\.dwg]", "[HKEY_CURRENT_USER\\Software\\Classes\\.dxf]"):
        bad.append(key)
sys.exit(1 if bad else 0)
PY
check "no default handler written for .dwg or .dxf" $?

rc=$(run "$exe" --register-file-associations)
check "a second run exits 0" "$rc" "$(said)"
second=$(dump)
printf '%s\n' "$second" >"$work/second.txt"
check "a second run changes nothing" "$([ "$second" = "$first" ]; echo $?)" \
  "$(diff "$work/first.txt" "$work/second.txt" | head -20)"

# The default-apps page: without a handler for ms-settings Wine cannot open it (5); with one that
# records its argument, 0 and the plain page on this Windows 10 version. Wine's shell reads URL
# handlers from HKEY_CLASSES_ROOT only.
rc=$(run "$exe" --default-apps)
check "--default-apps without a handler exits 5" "$([ "$rc" -eq 5 ]; echo $?)" "exit $rc $(said)"
record="$(windows_path "$work")\\record.txt"
wine reg add 'HKCR\ms-settings' /v 'URL Protocol' /t REG_SZ /d '' /f >/dev/null 2>&1
wine reg add 'HKCR\ms-settings\shell\open\command' /ve /t REG_SZ \
  /d "C:\\windows\\system32\\cmd.exe /c echo %1> \"$record\"" /f >/dev/null 2>&1
rc=$(run "$exe" --default-apps)
wine reg delete 'HKCR\ms-settings' /f >/dev/null 2>&1 || true
check "--default-apps with a handler exits 0" "$rc" "$(said)"
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -s "$work/record.txt" ] && break; sleep 1; done
recorded=$(tr -d '\r\n ' <"$work/record.txt" 2>/dev/null)
check "ms-settings:defaultapps recorded" "$([ "$recorded" = "ms-settings:defaultapps" ]; echo $?)" "got '$recorded'"
finish
