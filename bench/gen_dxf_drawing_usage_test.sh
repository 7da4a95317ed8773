#!/usr/bin/env bash
# gen_dxf_drawing_usage_test.sh GEN: the generator refuses what it does not understand with its
# usage and exit status 2, writing no file; a well-formed command still writes one.
set -u
gen=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
refused() {  # refused ARGS...: exit 2, the usage on stderr, nothing written
  "$gen" "$@" >/dev/null 2>err.txt
  local status=$?
  local written
  written=$(ls -A | grep -v '^err\.txt$')
  if [ "$status" -ne 2 ] || ! grep -q '^usage: gen_dxf_drawing' err.txt || [ -n "$written" ]; then
    echo "FAIL gen_dxf_drawing $*: status $status, wrote '${written}'"
    failures=$((failures + 1))
  fi
  rm -f ./* ./.[!.]* 2>/dev/null
}
refused --help
refused --mix basic --bogus out.dxf
refused --mix basic out.dxf second.dxf
refused --mix nothing out.dxf
refused --mix basic --scale 0 out.dxf
refused --mix basic
if ! "$gen" --mix basic --scale 0.0001 ok.dxf || ! grep -q '^EOF$' ok.dxf; then
  echo "FAIL gen_dxf_drawing --mix basic --scale 0.0001 ok.dxf wrote no drawing"
  failures=$((failures + 1))
fi
exit $((failures != 0))
