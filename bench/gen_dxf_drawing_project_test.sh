#!/usr/bin/env bash
# gen_dxf_drawing_project_test.sh GEN BENCH: a small project of three wiring sheets, whose
# neighbouring sheets share wire numbers and whose title blocks lie in paper space; the project
# search finds a shared wire number on both sheets, and from the index as from the files, and the
# project ID of each sheet's title block on its layout.
set -u
gen=$1
bench=$2
source "$(dirname "${BASH_SOURCE[0]}")/test_common.sh"

if ! "$gen" --project 3 --scale 0.01 "$work/project"; then
  fail "gen_dxf_drawing --project 3 --scale 0.01 wrote no project"
  exit 1
fi
sheets=$(ls "$work/project" | tr '\n' ' ')
[ "$sheets" = "sheet0001.dxf sheet0002.dxf sheet0003.dxf " ] || fail "sheets written: $sheets"
# 200 rows a sheet in two groups of wire numbers, each sheet half a sheet on from the one before:
# sheet 1 numbers groups 1 and 2, sheet 2 groups 2 and 3, sheet 3 groups 3 and 4.
texts() {  # texts SHEET: the values of its TEXT entities' group 1, in paper space or not
  awk 'NR % 2 == 1 && $1 == "0" { getline name; kind = name; paper = 0; next }
       NR % 2 == 1 && $1 == "67" { getline v; paper = v; next }
       NR % 2 == 1 && $1 == "1" && kind == "TEXT" { getline v; print (paper == "1" ? "paper " : "model ") v }' "$1"
}
for check in "sheet0001.dxf model 1-301" "sheet0001.dxf model 2-301" "sheet0002.dxf model 2-301" \
             "sheet0002.dxf model 3-350" "sheet0003.dxf model 4-301" "sheet0001.dxf paper PROJECT 5623" \
             "sheet0002.dxf paper 第 2 页 共 3 页" "sheet0001.dxf paper 2-301 续见第 2 页"; do
  set -- $check
  file=$1
  shift
  texts "$work/project/$file" | grep -qxF "$*" || fail "$file has no TEXT '$*'"
done
for absent in "sheet0002.dxf model 1-301" "sheet0003.dxf paper 3-301 续见第 4 页"; do
  set -- $absent
  file=$1
  shift
  texts "$work/project/$file" | grep -qxF "$*" && fail "$file has the TEXT '$*'"
done

# Wire number 2-301: its text and the wire-number attributes of its two terminals on sheets 1 and 2,
# none on sheet 3; both searches find the same.
line=$("$bench" --stage project "$work/project" 2-301)
case $line in *'"drawings":3,'*'"failed":0,'*) ;; *) fail "the project search did not search three sheets: $line" ;; esac
case $line in *'"from_index":3,'*) ;; *) fail "the second search was not answered from the index: $line" ;; esac
case $line in *'"same_results":true'*) ;; *) fail "the indexed search found other results: $line" ;; esac
for sheet in sheet0001 sheet0002; do
  grep -q "\"file\":\"[^\"]*$sheet.dxf\",\"layout\":\"Model\",\"layout_index\":0,\"kind\":\"text\",\"text\":\"2-301\"" <<<"$line" ||
    fail "no model-space text 2-301 found on $sheet: $line"
done
grep -q 'sheet0003.dxf","layout"' <<<"$line" && fail "a hit on sheet 3, which has no 2-301: $line"

# The project ID lies only in each sheet's title block, in paper space: found there, on every sheet.
line=$("$bench" --stage project "$work/project" 5623)
for sheet in sheet0001 sheet0002 sheet0003; do
  grep -q "\"file\":\"[^\"]*$sheet.dxf\",\"layout\":\"[^\"]*\",\"layout_index\":1,\"kind\":\"text\",\"text\":\"PROJECT 5623\"" <<<"$line" ||
    fail "no paper-space text PROJECT 5623 found on $sheet: $line"
done
exit $((failures != 0))
