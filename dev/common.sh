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

# A second private prefix for the desktop tests that need a display. Wine keeps the screen of the
# first display a prefix's server saw for as long as that server runs, so these tests run one at a
# time (a lock), each with a fresh server of this prefix, and no other test uses it.
WINEPREFIX_DISPLAY="$ROOT/build/wineprefix-display"
export WINEPREFIX_DISPLAY
# The scripts that with_wine_display runs source this file again: they keep its prefix, which is
# prepared (the other one may not be yet, and Wine would make it bare, without the font
# replacements, on first use).
if [ -n "${BRENLOW_WINE_DISPLAY:-}" ]; then
  export WINEPREFIX="$WINEPREFIX_DISPLAY"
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
# stay apart). Wine never writes into a DLL of a prefix but to update it to a new Wine, which gives
# every prefix the same files again.
share_wine_prefix_files() {
  local dirs=() dir
  for dir in "$@"; do
    [ -d "$dir/drive_c/windows" ] && dirs+=("$dir/drive_c/windows")
  done
  [ "${#dirs[@]}" -gt 1 ] || return 0
  hardlink --ignore-time --quiet "${dirs[@]}" >/dev/null 2>&1 || true
}

# with_wine_display WIDTHxHEIGHT COMMAND...: runs the command under a fresh Xvfb screen of that size
# (24-bit, 96 dpi) with WINEPREFIX set to the display prefix, alone and with a fresh wineserver.
with_wine_display() {
  local size=$1
  shift
  prepare_wine_prefix "$WINEPREFIX_DISPLAY"
  (
    flock 8
    export WINEPREFIX="$WINEPREFIX_DISPLAY" BRENLOW_WINE_DISPLAY=1
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    local rc=0
    # A server that stays up until the end, then wineboot, so that the prefix's display devices
    # describe this screen before the command asks for them. The system processes that wineboot
    # starts stay up with the server, their output to /dev/null. By default the server ended
    # three seconds after its last process and took them along: each Wine program that a check
    # started after a pause (a picture checked, say) started them again, and a check that read the
    # program's standard error waited until they ended, holding it, three seconds later.
    xvfb-run -a -s "-screen 0 ${size}x24 -dpi 96" \
      bash -c 'wineserver -p; wineboot >/dev/null 2>&1; exec "$@"' wine-display "$@" || rc=$?
    wineserver -k >/dev/null 2>&1 || true
    exit $rc
  ) 8>"$ROOT/build/.wine-display.lock"
}
