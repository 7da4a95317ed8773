# Sourced by the bench's shell tests: a scratch folder `work` removed at exit, and `fail MESSAGE`,
# which reports a failure and counts it in `failures`.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
