#!/usr/bin/env bash
# The setup program under Wine, silent, in a Wine prefix of its own (build/wineprefix-setup: the
# associations check writes the same keys in the shared one), with one Wine server up from start to
# end. Two cases, each a ctest test:
#   check_setup.sh install   into a chosen folder with the associations (an other program's
#                            default handler and open-with entry in place): the files, the Start
#                            menu shortcut, the association keys (those the program itself writes),
#                            the uninstall entry; the installed program's --self-test; the silent
#                            uninstall, after which the registry is as before and no file is left.
#   check_setup.sh upgrade   into the default folder without associations, then again over it with
#                            settings, an index cache and a file of the user's in place: no
#                            association written, the program replaced, the settings and the cache
#                            kept by the upgrade and by the silent uninstall, the user's file too.
# Needs BRENLOW_SETUP, BRENLOW_EXE, BRENLOW_VERSION, NOTICES_DIR and DESKTOP_WORK.
source "$(dirname "$0")/check_common.sh"
case=${1:?install or upgrade}
checks="$(dirname "$0")/setup_checks.py"
export WINEPREFIX="$WINEPREFIX_SETUP"
# No menu entries of the host for the shortcut the setup makes.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe=d"
prepare_wine_prefix "$WINEPREFIX" >/dev/null || exit 1
work="$DESKTOP_WORK/setup-$case"
rm -rf "$work"
mkdir -p "$work"
profile="$WINEPREFIX/drive_c/users/$(id -un)"
local_data="$profile/AppData/Local"
shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/CAD查看器桌面端.lnk"
settings="$local_data/Velkora/QuarnelViewer"
index="$local_data/Brenlow/project-index"
notices="THIRD-PARTY-NOTICES.txt LICENSE.txt bundle-manifest.json QuarnelViewer-ThirdPartyLicenses-$BRENLOW_VERSION.zip"

wineserver -k >/dev/null 2>&1 || true
wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

run() {  # run LOG ARGS...: the exit code; what was printed is kept in $work/LOG
  local log=$1 rc=0
  shift
  timeout 300 wine "$@" >"$work/$log" 2>&1 || rc=$?
  echo "$rc"
}
dump() {  # dump NAME: HKEY_CURRENT_USER\Software exported to $work/NAME.reg
  rm -f "$work/$1.reg"
  for _ in 1 2 3; do
    wine reg export 'HKCU\Software' "$(windows_path "$work/$1.reg")" /y >/dev/null 2>&1
    [ -s "$work/$1.reg" ] && return 0
  done
  echo "could not export the registry ($1)"
}
python_check() { python3 "$checks" "$@" || failures=$((failures + 1)); }
listing() { (cd "$1" 2>/dev/null && find . -mindepth 1 | sort | tr '\n' ' '); }
gone() {  # gone PATH: waits up to a minute for PATH to disappear (the uninstaller runs from a copy)
  local _
  for _ in $(seq 120); do
    [ -e "$1" ] || return 0
    sleep 0.5
  done
  return 1
}
installed_files() {  # installed_files DIR: the program and its notices as built, and the uninstaller
  local dir=$1 name bad=""
  cmp -s "$dir/Brenlow.exe" "$BRENLOW_EXE" || bad+="Brenlow.exe "
  for name in $notices; do cmp -s "$dir/$name" "$NOTICES_DIR/$name" || bad+="$name "; done
  [ -s "$dir/uninstall.exe" ] || bad+="uninstall.exe "
  check "the program, its notices and the uninstaller in $(basename "$(dirname "$dir")")/$(basename "$dir")" \
    "$([ -z "$bad" ]; echo $?)" "missing or different: $bad; folder: $(listing "$dir")"
}

# The keys setup and uninstall may touch as in a fresh prefix (this prefix is these checks' own):
# an earlier run that stopped half-way leaves nothing behind for this one.
for key in 'Software\Microsoft\Windows\CurrentVersion\Uninstall' 'Software\RegisteredApplications' \
  'Software\Classes\Applications' 'Software\Classes\QuarnelViewer.Drawing' 'Software\Classes\.dwg' \
  'Software\Classes\.dxf'; do
  echo "reg delete \"HKCU\\$key\" /f"
done >"$work/reset.cmd"
wine cmd /c "$(windows_path "$work/reset.cmd")" >/dev/null 2>&1
rm -rf "$local_data/Programs/Brenlow" "$settings" "$local_data/Brenlow" "$shortcut"

if [ "$case" = install ]; then
  target="$work/Chosen/Brenlow"
  win_target=$(windows_path "$target")
  # Another program's default handler of .dwg, its open-with entry and its registered application.
  wine reg add 'HKCU\Software\Classes\.dwg' /ve /d Other.Drawing /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Classes\.dwg\OpenWithProgids' /v Other.Drawing /t REG_NONE /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\RegisteredApplications' /v OtherViewer /d 'Software\Other' /f >/dev/null 2>&1
  dump before

  rc=$(run setup.txt "$BRENLOW_SETUP" /S "/D=$win_target")
  check "silent setup into a chosen folder exits 0" "$rc" "$(tail -3 "$work/setup.txt")"
  installed_files "$target"
  check "nothing else in the folder" "$([ "$(listing "$target")" = "$(printf './%s ' $(echo Brenlow.exe uninstall.exe $notices | tr ' ' '\n' | sort))" ]; echo $?)" \
    "$(listing "$target")"
  python_check shortcut "$shortcut" "$win_target\\Brenlow.exe"
  dump installed
  python_check installed "$work/installed.reg" "$work/before.reg" "$win_target" "$BRENLOW_VERSION" 1 \
    "$(stat -c %s "$BRENLOW_EXE")"
  # The program's own registration over the setup's changes nothing: the two write the same keys.
  rc=$(run register.txt "$target/Brenlow.exe" --register-file-associations)
  check "the installed program registers" "$rc"
  dump registered
  python_check same "$work/registered.reg" "$work/installed.reg" "the setup wrote the keys the program writes"

  rc=$(run self_test.txt "$target/Brenlow.exe" --self-test)
  check "the installed program's --self-test" "$([ "$rc" -eq 0 ] && grep -q '"passed":true' "$work/self_test.txt"; echo $?)" \
    "exit $rc: $(head -c 300 "$work/self_test.txt")"

  rc=$(run uninstall.txt "$target/uninstall.exe" /S)
  check "silent uninstall starts" "$rc"
  gone "$target"
  check "the install folder is removed" $? "left: $(listing "$target")"
  check "the shortcut is removed" "$([ ! -e "$shortcut" ]; echo $?)"
  dump after
  python_check same "$work/after.reg" "$work/before.reg" \
    "the registry is as before (the other program's entries kept, nothing of the setup's left)"
  wine reg delete 'HKCU\Software\Classes\.dwg' /f >/dev/null 2>&1
  wine reg delete 'HKCU\Software\RegisteredApplications' /v OtherViewer /f >/dev/null 2>&1
else
  target="$local_data/Programs/Brenlow"
  win_target='C:\users\'"$(id -un)"'\AppData\Local\Programs\Brenlow'
  dump before
  rc=$(run setup.txt "$BRENLOW_SETUP" /S /NOASSOCIATIONS)
  check "silent setup without associations exits 0" "$rc" "$(tail -3 "$work/setup.txt")"
  installed_files "$target"
  dump first
  python_check installed "$work/first.reg" "$work/before.reg" "$win_target" "$BRENLOW_VERSION" 0 \
    "$(stat -c %s "$BRENLOW_EXE")"

  # Settings, an index cache, a file of the user's, and an older program in place.
  mkdir -p "$settings" "$index"
  printf '[Display]\r\nLightCanvas=1\r\nLineWeights=1\r\n' >"$settings/display.ini"
  printf 'index entry' >"$index/entry.bin"
  printf 'notes' >"$target/notes.txt"
  printf 'an older build' >"$target/Brenlow.exe"
  kept() { [ "$(cat "$settings/display.ini" 2>/dev/null)" = "$(printf '[Display]\r\nLightCanvas=1\r\nLineWeights=1\r')" ] &&
    [ "$(cat "$index/entry.bin" 2>/dev/null)" = "index entry" ]; }

  rc=$(run upgrade.txt "$BRENLOW_SETUP" /S)
  check "silent setup over the earlier install exits 0" "$rc" "$(tail -3 "$work/upgrade.txt")"
  installed_files "$target"
  check "the upgrade keeps the settings and the index cache" "$(kept; echo $?)"
  dump upgraded
  python_check installed "$work/upgraded.reg" "$work/before.reg" "$win_target" "$BRENLOW_VERSION" 0 \
    "$(stat -c %s "$BRENLOW_EXE")"

  rc=$(run uninstall.txt "$target/uninstall.exe" /S)
  check "silent uninstall starts" "$rc"
  gone "$target/uninstall.exe"
  check "the uninstaller removes what setup wrote" $? "left: $(listing "$target")"
  sleep 1
  check "and leaves the user's file" "$([ "$(listing "$target")" = "./notes.txt " ]; echo $?)" "left: $(listing "$target")"
  check "silent uninstall keeps the settings and the index cache" "$(kept; echo $?)"
  check "the shortcut is removed" "$([ ! -e "$shortcut" ]; echo $?)"
  dump after
  python_check same "$work/after.reg" "$work/before.reg" "the registry is as before"
  rm -rf "$target" "$settings" "$local_data/Brenlow"
fi
finish
