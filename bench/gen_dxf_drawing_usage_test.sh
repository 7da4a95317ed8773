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
refused --mix circles --dashed out.dxf
refused --project 0 out
refused --project x out
refused --project 3 --mix basic out
refused --project 3 --project 4 out
refused --project 3
if ! "$gen" --mix basic --scale 0.0001 ok.dxf || ! grep -q '^EOF$' ok.dxf; then
  echo "FAIL gen_dxf_drawing --mix basic --scale 0.0001 ok.dxf wrote no drawing"
  failures=$((failures + 1))
fi
# The scene mixes: each block they place is defined, and every entity count comes out scaled.
for mix in circles curves dots symbols; do
  if ! "$gen" --mix "$mix" --scale 0.01 "$mix.dxf" || ! grep -q '^EOF$' "$mix.dxf"; then
    echo "FAIL gen_dxf_drawing --mix $mix --scale 0.01 wrote no drawing"
    failures=$((failures + 1))
  fi
done
for expected in "circles CIRCLE 200" "curves ARC 100" "curves ELLIPSE 100" "dots INSERT 200" "symbols ATTRIB 200"; do
  set -- $expected
  count=$(awk 'NR % 2 == 1 && $1 == "0" { getline name; if (name == kind) n++ } END { print n + 0 }' kind="$2" "$1.dxf")
  if [ "$count" -ne "$3" ]; then
    echo "FAIL gen_dxf_drawing --mix $1 --scale 0.01: $count $2 records, $3 expected"
    failures=$((failures + 1))
  fi
done
# The dashed wiring mix: every wire names DASHED, and the linetype table defines it.
if ! "$gen" --mix wiring --dashed --scale 0.01 dashed.dxf || ! grep -q '^EOF$' dashed.dxf; then
  echo "FAIL gen_dxf_drawing --mix wiring --dashed --scale 0.01 wrote no drawing"
  failures=$((failures + 1))
fi
named=$(awk 'NR % 2 == 1 && $1 == "6" { getline name; if (name == "DASHED") n++ } END { print n + 0 }' dashed.dxf)
defined=$(awk 'NR % 2 == 1 && $1 == "0" { getline name; if (name == "LTYPE") n++ } END { print n + 0 }' dashed.dxf)
if [ "$named" -ne 200 ] || [ "$defined" -ne 1 ]; then
  echo "FAIL gen_dxf_drawing --mix wiring --dashed: $named wires in DASHED (200 expected), $defined LTYPE records"
  failures=$((failures + 1))
fi
exit $((failures != 0))
