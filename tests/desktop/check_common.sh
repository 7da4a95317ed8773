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

# The Windows form of a path under the current prefix. On a loaded machine winepath can give nothing
# (the viewer would then start without its drawing and every check after it fail for that): it is
# asked again, and a path it never gives is said on the log.
windows_path() {
  local path tries
  for tries in 1 2 3; do
    path=$(winepath -w "$1" 2>/dev/null)
    if [ -n "$path" ]; then
      printf '%s\n' "$path"
      return 0
    fi
    sleep "$tries"
  done
  echo "winepath gave no Windows path for $1" >&2
  return 1
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
