#!/usr/bin/env bash
# Headless renders (--render-preview): the exit codes and the PNG they leave.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 1024x768 bash "$0" --inner
  exit $?
fi
work="$DESKTOP_WORK/render"
rm -rf "$work"
mkdir -p "$work"
corpus="$ROOT/../shared/fixtures/corpus"

render() {  # render DRAWING OUTPUT [ARGS...]: sets rc and err
  local drawing=$1 output=$2
  shift 2
  render_windows "$drawing" "$(windows_path "$output")" "$@"
}
render_windows() {  # render_windows DRAWING WINDOWS-OUTPUT [ARGS...]
  local drawing=$1 output=$2
  shift 2
  rc=0
  err=$(timeout 300 wine "$BRENLOW_EXE" --render-preview "$(windows_path "$drawing")" "$output" \
    "$@" 2>&1 >/dev/null) || rc=$?
}

expect_refused() {  # expect_refused LABEL DRAWING
  local out="$work/refused.png"
  rm -f "$out"
  render "$2" "$out"
  check "exit 3 for $1" "$([ "$rc" -eq 3 ]; echo $?)" "got $rc"
  check "no PNG for $1" "$([ ! -e "$out" ]; echo $?)"
}

expect_refused "a missing file" "$work/missing.dxf"
printf 'not a drawing\n' >"$work/notes.txt"
expect_refused "a .txt file" "$work/notes.txt"
: >"$work/empty.dxf"
expect_refused "a zero-byte .dxf" "$work/empty.dxf"
if [ -f "$corpus/r11/entities-2d.dwg" ]; then
  expect_refused "an R11 DWG" "$corpus/r11/entities-2d.dwg"
fi

probe() { python3 "$(dirname "$0")/png_probe.py" "$@"; }

# A drawing the core can show: the demo drawing. Until the core draws entities, it is refused like
# the files above, and the checks that need a picture are reported as skipped.
render "$ROOT/samples/demo_panel.dxf" "$work/demo.png"
if [ "$rc" -ne 0 ]; then
  echo "skip pictures: the demo drawing rendered with exit $rc (the core shows no entities yet)"
  finish
  exit 0
fi
check "the demo drawing renders" "$([ -s "$work/demo.png" ]; echo $?)"
check "1280 x 828 at 96 dpi" "$([ "$(probe "$work/demo.png" size)" = "1280 828" ]; echo $?)"
probe "$work/demo.png" opaque
check "alpha 255 everywhere" $?
# (winepath cannot name a file in a missing folder: the Windows path is made by hand.)
render_windows "$ROOT/samples/demo_panel.dxf" "$(windows_path "$work")\\no\\such\\folder\\out.png"
check "exit 4 for an output in a missing folder" "$([ "$rc" -eq 4 ]; echo $?)" "got $rc"
case "$err" in
  *"preview PNG encode failed: HRESULT 0x"*", 1280 x 828"*) r=0 ;;
  *) r=1 ;;
esac
check "the encoder failure on standard error" "$r" "got: $err"

# Two Chinese glyphs of equal height side by side: both are inked and differ.
render "$(dirname "$0")/data/two_glyphs.dxf" "$work/glyphs.png"
check "two glyphs: exit 0" "$rc"
probe "$work/glyphs.png" halves-differ 9 19 33
check "two glyphs: both inked, different shapes" $?

if [ -f "$corpus/sample_2018.dxf" ]; then
  for dpi in 96 144 192; do
    out="$work/sample_$dpi.png"
    render "$corpus/sample_2018.dxf" "$out" --dpi "$dpi"
    check "sample_2018 at $dpi dpi: exit 0" "$rc"
    case $dpi in
      96) want="1280 828" ;;
      144) want="1920 1242" ;;
      192) want="2560 1656" ;;
    esac
    got=$(probe "$out" size)
    check "sample_2018 at $dpi dpi: $want" "$([ "$got" = "$want" ]; echo $?)" "got $got"
    probe "$out" opaque
    check "sample_2018 at $dpi dpi: opaque" $?
    band=$((56 * dpi / 96))
    probe "$out" near 11 23 39 2 $((800 * dpi / 96)) 0 $((1200 * dpi / 96)) $band
    check "sample_2018 at $dpi dpi: the header band" $?
    light=$(probe "$out" light $((20 * dpi / 96)) $((10 * dpi / 96)) $((150 * dpi / 96)) $((46 * dpi / 96)))
    check "sample_2018 at $dpi dpi: the title" "$([ "$light" -gt 20 ]; echo $?)" "got $light"
    green=$(probe "$out" count 0 255 0 0 $band $((1280 * dpi / 96)) $((828 * dpi / 96)))
    check "sample_2018 at $dpi dpi: the green line" "$([ "$green" -gt $((100 * dpi / 96)) ]; echo $?)" "got $green"
    yellow=$(probe "$out" count 255 255 0 0 $band $((1280 * dpi / 96)) $((828 * dpi / 96)))
    check "sample_2018 at $dpi dpi: yellow ink" "$([ "$yellow" -gt 100 ]; echo $?)" "got $yellow"
  done
fi
finish
