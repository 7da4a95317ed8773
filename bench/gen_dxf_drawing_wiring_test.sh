#!/usr/bin/env bash
# gen_dxf_drawing_wiring_test.sh GEN BENCH: a small wiring mix, ASCII and binary, opens with one
# wire record per wire number, every one of them routed, beside its text, attribute and MTEXT
# records; both forms give the same counts, and a wire-number search finds the wire with its route.
set -u
gen=$1
bench=$2
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"

# 200 rows: 100 wire numbers of two terminals each, 20 two-line notes.
want_kinds='"kinds":{"wire":100,"text":200,"mtext":20,"attribute":400}'
first_counts=
for form in ascii binary; do
  out=$work/wiring_$form.dxf
  flag=
  [ "$form" = binary ] && flag=--binary
  if ! "$gen" --mix wiring $flag --scale 0.01 "$out"; then
    fail "gen_dxf_drawing --mix wiring $flag --scale 0.01 wrote no drawing"
    continue
  fi
  line=$("$bench" --stage open --threads 1 "$out")
  case $line in *'"status":0,'*) ;; *) fail "$form: the open failed: $line" ;; esac
  case $line in *'"link_mode":1,'*) ;; *) fail "$form: link mode is not 1 (link points): $line" ;; esac
  case $line in *'"failures":[]'*) ;; *) fail "$form: the search build noted failures: $line" ;; esac
  kinds=$(grep -o '"kinds":{[^}]*}' <<<"$line")
  [ "$kinds" = "$want_kinds" ] || fail "$form: records $kinds, want $want_kinds"
  routed=$(grep -o '"routed":[0-9]*' <<<"$line")
  [ "$routed" = '"routed":100' ] || fail "$form: $routed wire records with a route, want 100"
  counts="$kinds $routed $(grep -o '"segments":[0-9]*,"texts":[0-9]*' <<<"$line")"
  if [ -z "$first_counts" ]; then
    first_counts=$counts
  elif [ "$counts" != "$first_counts" ]; then
    fail "binary form gives $counts, ASCII $first_counts"
  fi
done

# Wire number 1-301 is on the first two terminals, X1:1 and X1:2, joined through the first two
# wires (handles 256 and 264): a fully routed record named after both terminals, found by an exact
# wire-number search.
out=$work/wiring_ascii.dxf
if [ -f "$out" ]; then
  line=$("$bench" --stage records "$out" | grep '"key":"wire:[0-9]*:1-301:' | head -n 1)
  case $line in *'"flags":3,"handles":[256,264],"detail":"X1:1 / X1:2"'*) ;;
  *) fail "the wire record of 1-301 is not routed through both wires to X1:1 and X1:2: $line" ;;
  esac
  line=$("$bench" --stage search "$out" 2 1 1-301)
  case $line in *'"exact":1,'*'"kind":"wire"'*) ;; *) fail "no wire found for 1-301: $line" ;; esac
fi
exit $((failures != 0))
