# Shared by the desktop checks under Wine. Sourced.
set -u
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/dev/common.sh"

failures=0
check() {  # check NAME CONDITION-RESULT(0 = passed) [DETAIL]
  if [ "$2" -eq 0 ]; then
    echo "ok   $1"
  else
    echo "FAIL $1${3:+: $3}"
    failures=$((failures + 1))
  fi
}

# The Windows form of a path: Wine maps drive Z: to the root of the file system, so /a/b is Z:\a\b,
# which is what `winepath -w` gives for a path outside the prefix's own drives. Made here rather
# than asked of winepath: each of its answers was a Wine process of its own (about a second, far
# more on a loaded machine, where it could also give nothing).
windows_path() {
  local path
  case $1 in
    /*) path=$1 ;;
    *) path=$PWD/$1 ;;
  esac
  path=$(realpath -m -- "$path") || return 1
  printf 'Z:%s\n' "${path//\//\\}"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
