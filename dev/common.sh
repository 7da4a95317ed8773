# Shared set-up of the README's commands: packages, the Wine prefix. Sourced, not run.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export ROOT

# Installs the Debian packages that are missing; apt-get update only when something is.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What the native tree needs (dev/check); the other trees and Wine need the rest.
NATIVE_PACKAGES=(cmake ninja-build g++ lld libgtest-dev libbenchmark-dev clang-format ccache zlib1g-dev
  libstb-dev libtiff-dev libboost1.81-dev python3 poppler-utils poppler-data qpdf)
CORE_PACKAGES=("${NATIVE_PACKAGES[@]}" googletest clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64 xvfb xauth
  fonts-wqy-microhei time nsis)

export WINEPREFIX="$ROOT/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# wine_reg_set KEY NAME DATA: sets a string value in $WINEPREFIX and reads it back. On a busy machine
# a "reg add" can fail without a word, and a prefix marked ready without the value keeps the fault
# for every later run (a face left unmapped draws its Chinese text as boxes).
wine_reg_set() {
  local try
  for try in 1 2 3 4 5; do
    wine reg add "$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1
    wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
      grep -qxE "[[:space:]]*$2[[:space:]]+REG_SZ[[:space:]]+$3[[:space:]]*" && return 0
    sleep "$try"
  done
  echo "Could not set $1\\$2 in $WINEPREFIX" >&2
  return 1
}

# Maps the faces the program asks for to the installed CJK font in $WINEPREFIX.
map_cjk_faces() {
  local face
  for face in "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "Segoe UI"; do
    wine_reg_set 'HKCU\Software\Wine\Fonts\Replacements' "$face" "WenQuanYi Micro Hei" || return 1
  done
}

# Creates the private Wine prefix once, with the CJK faces the program asks for mapped to
# an installed font.
ensure_wine_prefix() {
  mkdir -p "$ROOT/build"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.brenlow-ready" ]; then
      echo "Preparing Wine prefix $WINEPREFIX"
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.brenlow-ready"
    fi
    if [ ! -f "$WINEPREFIX/.brenlow-faces" ]; then
      map_cjk_faces || exit 1
      wineserver -w || true
      touch "$WINEPREFIX/.brenlow-faces"
    fi
  ) 9>"$ROOT/build/.wineprefix.lock"
}

# A second private prefix for the desktop tests that need a display: the template of the display
# slots below, in which those tests run. No test runs in it, so it can be copied at any time.
WINEPREFIX_DISPLAY="$ROOT/build/wineprefix-display"
export WINEPREFIX_DISPLAY
# The scripts that with_wine_display runs source this file again: they keep the slot's prefix, which
# is prepared (the shared one may not be yet, and Wine would make it bare, without the font
# replacements, on first use).
if [ -n "${BRENLOW_WINE_DISPLAY:-}" ]; then
  export WINEPREFIX="$BRENLOW_WINE_DISPLAY"
fi

# A third one for the checks of the setup program (tests/desktop/check_setup.sh), which install,
# register and uninstall in it one at a time: the associations check writes the same keys in the
# shared prefix.
WINEPREFIX_SETUP="$ROOT/build/wineprefix-setup"
export WINEPREFIX_SETUP

# Creates a Wine prefix at the given folder once, with the same font replacements.
prepare_wine_prefix() {
  local dir=$1
  mkdir -p "$ROOT/build"
  (
    flock 9
    if [ ! -f "$dir/.brenlow-ready" ]; then
      echo "Preparing Wine prefix $dir"
      WINEPREFIX="$dir" wineboot -i >/dev/null 2>&1 || true
      WINEPREFIX="$dir" wineserver -w || true
      touch "$dir/.brenlow-ready"
    fi
    if [ ! -f "$dir/.brenlow-faces" ]; then
      WINEPREFIX="$dir" map_cjk_faces || exit 1
      WINEPREFIX="$dir" wineserver -w || true
      touch "$dir/.brenlow-faces"
    fi
    # No window manager runs on the test screens: with Wine's windows managed, closing each one
    # waited about two seconds for a manager that never answers. Unmanaged, Wine places them itself.
    if [ ! -f "$dir/.brenlow-unmanaged" ]; then
      WINEPREFIX="$dir" wine_reg_set 'HKCU\Software\Wine\X11 Driver' Managed N || exit 1
      WINEPREFIX="$dir" wineserver -w || true
      touch "$dir/.brenlow-unmanaged"
    fi
  ) 9>"$dir.lock"
}

# share_wine_prefix_files PREFIX...: the prefixes' Windows folders hold the same DLLs, about 690 MB
# each; identical files become hard links of one another (the registry files, outside that folder,
# stay apart, and so do the .ini files, which the profile functions rewrite in place). Wine never
# writes into a DLL of a prefix but to update it to a new Wine, which gives every prefix the same
# files again.
share_wine_prefix_files() {
  local dirs=() dir
  for dir in "$@"; do
    [ -d "$dir/drive_c/windows" ] && dirs+=("$dir/drive_c/windows")
  done
  [ "${#dirs[@]}" -gt 1 ] || return 0
  hardlink --ignore-time --quiet --exclude '\.ini$' "${dirs[@]}" >/dev/null 2>&1 || true
}

# The display slots, in which the desktop tests that need a display run. Wine keeps the screen of the
# first display a prefix's server saw for as long as that server runs, so each check needs a server
# of its own: a slot is a prefix of its own (a copy of the display prefix) with its own server and its
# own screen, and holds one check at a time (a lock); checks in different slots run side by side. As
# many slots as cores, at most four (each check keeps a viewer of up to half a gigabyte and a large
# screen); BRENLOW_WINE_DISPLAY_SLOTS sets another number.
wine_display_slots() {
  local n=${BRENLOW_WINE_DISPLAY_SLOTS:-}
  if [ -z "$n" ]; then
    n=$(nproc 2>/dev/null || echo 1)
    [ "$n" -gt 4 ] && n=4
  fi
  [[ $n =~ ^[1-9][0-9]?$ ]] || n=1
  echo "$n"
}
wine_display_slot_prefix() { echo "$ROOT/build/wineprefix-display-$1"; }

# wine_display_resources FILE: the slots as ctest resources (ctest --resource-spec-file FILE), so that
# ctest starts no more display checks than there are slots and names the slot each one takes.
wine_display_resources() {
  local count n ids=
  count=$(wine_display_slots)
  for ((n = 1; n <= count; n++)); do
    ids+="${ids:+, }{\"id\": \"$n\", \"slots\": 1}"
  done
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"wine_display": [%s]}]}\n' "$ids" >"$1"
}

# prepare_display_slot N: makes slot N's prefix from the display prefix once, with the slot's lock
# held. The Windows folder's files (about 690 MB of DLLs, which Wine only reads) are hard links to the
# display prefix's, but for its .ini files, which the profile functions rewrite in place; the rest is
# copied. Not the file that names the server's folder: each prefix has a server of its own.
prepare_display_slot() {
  local dir tmp ini
  dir=$(wine_display_slot_prefix "$1")
  [ -f "$dir/.brenlow-slot" ] && return 0
  prepare_wine_prefix "$WINEPREFIX_DISPLAY" >/dev/null || return 1
  tmp="$dir.new"
  rm -rf "$dir" "$tmp"
  mkdir -p "$tmp/drive_c" || return 1
  (
    cd "$WINEPREFIX_DISPLAY" &&
      find . -mindepth 1 -maxdepth 1 ! -name drive_c ! -name wineserver -exec cp -a {} "$tmp/" \; &&
      find drive_c -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$tmp/drive_c/" \; &&
      cp -a --link drive_c/windows "$tmp/drive_c/"
  ) || return 1
  for ini in "$tmp"/drive_c/windows/*.ini; do
    [ -f "$ini" ] || continue
    cp -p "$ini" "$ini.copy" && mv -f "$ini.copy" "$ini" || return 1
  done
  mv "$tmp" "$dir" && touch "$dir/.brenlow-slot"
}

# prepare_display_slots: every slot, each under its lock (dev/test, beside the builds).
prepare_display_slots() {
  local count n dir
  count=$(wine_display_slots)
  for ((n = 1; n <= count; n++)); do
    dir=$(wine_display_slot_prefix "$n")
    (
      flock 8
      prepare_display_slot "$n"
    ) 8>"$dir.lock" || return 1
  done
}

# reset_display_slot DIR: the slot's registry, .ini files and user folders as the display prefix has
# them, so that no check sees what an earlier one in the slot left there (a settings file, a printer).
reset_display_slot() {
  local dir=$1 f
  for f in "$WINEPREFIX_DISPLAY"/{system,user,userdef}.reg "$WINEPREFIX_DISPLAY"/drive_c/windows/*.ini; do
    [ -e "$f" ] || continue
    cp -p --remove-destination "$f" "$dir/${f#"$WINEPREFIX_DISPLAY/"}" || return 1
  done
  for f in users ProgramData; do
    rm -rf "${dir:?}/drive_c/$f"
    if [ -e "$WINEPREFIX_DISPLAY/drive_c/$f" ]; then
      cp -a "$WINEPREFIX_DISPLAY/drive_c/$f" "$dir/drive_c/" || return 1
    fi
  done
}

# with_wine_display WIDTHxHEIGHT COMMAND...: runs the command in a display slot, under a fresh Xvfb
# screen of that size (24-bit, 96 dpi) and with a fresh wineserver of the slot's prefix (WINEPREFIX).
# The slot is the one ctest named (dev/test gives it the slots as resources), or else the first free
# one, or else the first to come free.
with_wine_display() {
  local size=$1
  shift
  mkdir -p "$ROOT/build"
  prepare_wine_prefix "$WINEPREFIX_DISPLAY" >/dev/null || return 1
  (
    slot=
    case ${CTEST_RESOURCE_GROUP_0_WINE_DISPLAY:-} in
      id:*)
        slot=${CTEST_RESOURCE_GROUP_0_WINE_DISPLAY#id:}
        slot=${slot%%,*}
        [[ $slot =~ ^[1-9][0-9]?$ ]] || slot=
        ;;
    esac
    if [ -n "$slot" ]; then
      exec 8>"$(wine_display_slot_prefix "$slot").lock"
      flock 8
    else
      count=$(wine_display_slots)
      while [ -z "$slot" ]; do
        for ((n = 1; n <= count; n++)); do
          exec 8>"$(wine_display_slot_prefix "$n").lock"
          if flock -n 8; then
            slot=$n
            break
          fi
        done
        if [ -z "$slot" ]; then
          n=$((RANDOM % count + 1))
          exec 8>"$(wine_display_slot_prefix "$n").lock"
          flock -w 2 8 && slot=$n
        fi
      done
    fi
    prepare_display_slot "$slot" || exit 1
    dir=$(wine_display_slot_prefix "$slot")
    export WINEPREFIX="$dir" BRENLOW_WINE_DISPLAY="$dir"
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    reset_display_slot "$dir" || exit 1
    # The screen takes the first free display number itself and writes it to the pipe once it
    # accepts clients: screens that start together get numbers of their own, where xvfb-run -a
    # could give two of them the same one.
    pipe=$(mktemp -u "${TMPDIR:-/tmp}/brenlow-xvfb.XXXXXX")
    mkfifo "$pipe" || exit 1
    Xvfb -displayfd 7 -screen 0 "${size}x24" -dpi 96 -nolisten tcp 7>"$pipe" 8>&- >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null || true' EXIT
    number=
    read -r -t 60 number <"$pipe" || true
    rm -f "$pipe"
    if ! [[ $number =~ ^[0-9]+$ ]]; then
      echo "Xvfb did not start a ${size} screen" >&2
      exit 1
    fi
    export DISPLAY=":$number"
    rc=0
    # A server that stays up until the end, then wineboot, so that the prefix's display devices
    # describe this screen before the command asks for them. The system processes that wineboot
    # starts stay up with the server, their output to /dev/null. By default the server ended
    # three seconds after its last process and took them along: each Wine program that a check
    # started after a pause (a picture checked, say) started them again, and a check that read the
    # program's standard error waited until they ended, holding it, three seconds later.
    # (Nothing it starts holds the slot's lock: a server left behind would keep the slot taken.)
    bash -c 'wineserver -p; wineboot >/dev/null 2>&1; exec "$@"' wine-display "$@" 8>&- || rc=$?
    wineserver -k >/dev/null 2>&1 || true
    exit $rc
  )
}
