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

# The Windows form of a path under the current prefix.
windows_path() { winepath -w "$1" 2>/dev/null; }

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
