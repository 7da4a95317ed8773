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

CORE_PACKAGES=(cmake ninja-build g++ libgtest-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  clang-format ccache zlib1g-dev libstb-dev libtiff-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 xvfb xauth fonts-wqy-microhei)

export WINEPREFIX="$ROOT/build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8

# Creates the private Wine prefix once, with the CJK faces the program asks for mapped to
# an installed font.
ensure_wine_prefix() {
  mkdir -p "$ROOT/build"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.brenlow-ready" ]; then
      echo "Preparing Wine prefix $WINEPREFIX"
      wineboot -i >/dev/null 2>&1 || true
      local face
      for face in "Microsoft YaHei" "Microsoft YaHei UI" "SimSun" "Segoe UI"; do
        wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
          /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1 || true
      done
      wineserver -w || true
      touch "$WINEPREFIX/.brenlow-ready"
    fi
  ) 9>"$ROOT/build/.wineprefix.lock"
}
