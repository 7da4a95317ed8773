#!/usr/bin/env bash
# Headless renders (--render-preview): the exit codes and the PNG they leave. In sections, so that
# ctest runs them as tests of their own side by side (each in a display slot and a work folder of its
# own): check_render.sh [SECTION...], every section when none is named.
#   files     what cannot be rendered, picture files, the demo drawing, an output it cannot write,
#             two glyphs
#   corpus    corpus drawings placed through their extents, at three resolutions and on the light
#             canvas
#   parts     the parts of a corpus drawing too small to see in the whole, a layout and its PDF, the
#             line pattern of a layout
#   kinds     the kinds drawings, each with its ink
#   patterns  line patterns and line weights
source "$(dirname "$0")/check_common.sh"
sections=(files corpus parts kinds patterns)
if [ "${1:-}" != --inner ]; then
  with_wine_display 1024x768 bash "$0" --inner "$@"
  exit $?
fi
shift
[ $# -gt 0 ] || set -- "${sections[@]}"
# Everything here runs in a display slot's prefix, which carries the font replacements from the
# display prefix's set-up.
check "a display slot's prefix" \
  "$([ "$WINEPREFIX" = "${BRENLOW_WINE_DISPLAY:-}" ] && [ -f "$WINEPREFIX/.brenlow-faces" ]; echo $?)" \
  "WINEPREFIX is $WINEPREFIX"
work="$DESKTOP_WORK/render-$(IFS=-; echo "$*")"
rm -rf "$work"
mkdir -p "$work"
corpus="$ROOT/../shared/fixtures/corpus"
kinds="$ROOT/../shared/fixtures/kinds"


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

rendered() {  # rendered LABEL OUTPUT: checks exit 0 and a PNG written; true when there is a PNG to probe
  check "$1: exit 0" "$rc" "got $rc: $err"
  check "$1: a PNG written" "$([ -s "$2" ]; echo $?)"
  [ -s "$2" ]
}

expect_refused() {  # expect_refused LABEL DRAWING
  local out="$work/refused.png"
  rm -f "$out"
  render "$2" "$out"
  check "exit 3 for $1" "$([ "$rc" -eq 3 ]; echo $?)" "got $rc"
  check "no PNG for $1" "$([ ! -e "$out" ]; echo $?)"
}

probe() { python3 "$(dirname "$0")/png_probe.py" "$@"; }
extents_of() {  # extents_of DRAWING [LAYOUT]: "MIN_X MIN_Y MAX_X MAX_Y", or nothing and the reason on stderr
  local got rc=0
  got=$(timeout 120 wine "$SCENE_EXTENTS" "$(windows_path "$1")" ${2:+"$2"} 2>"$work/extents.err") || rc=$?
  [ -n "$got" ] || echo "scene_extents $(basename "$1"): exit $rc, nothing written; $(tail -n 3 "$work/extents.err")" >&2
  printf '%s\n' "${got//$'\r'/}"
}

at_least() {  # at_least LABEL VALUE MINIMUM
  check "$1" "$([ "${2:-0}" -ge "$3" ] 2>/dev/null; echo $?)" "got ${2:-nothing}, want at least $3"
}
scaled() { echo $((($1 * $2 + 48) / 96)); }  # scaled VALUE DPI: MulDiv(value, dpi, 96)

section_files() {
  expect_refused "a missing file" "$work/missing.dxf"
  printf 'not a drawing\n' >"$work/notes.txt"
  expect_refused "a .txt file" "$work/notes.txt"
  : >"$work/empty.dxf"
  expect_refused "a zero-byte .dxf" "$work/empty.dxf"
  if [ -f "$corpus/r11/entities-2d.dwg" ]; then
    expect_refused "an R11 DWG" "$corpus/r11/entities-2d.dwg"
  fi

  # Picture files open as an empty drawing of the picture's size: below the header band the render
  # is the background alone (the picture itself is not drawn), and the extents are (0, 0, W, H). A
  # CMYK PSD is refused by the reader and, like any drawing that cannot open, exits 3.
  python3 - "$work/photo.png" "$work/cmyk.psd" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
w, h = 3, 2
rows = b"".join(b"\0" + bytes([255, 0, 0, 255, 0, 0, 255, 128, 0, 255, 0, 255]) for _ in range(h))
with open(sys.argv[1], "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
# Signature, version 1, reserved, 4 channels, 2 x 3, 8 bits, mode 4 (CMYK), three empty sections,
# raw data.
with open(sys.argv[2], "wb") as out:
    out.write(b"8BPS" + struct.pack(">H6xHIIHH", 1, 4, h, w, 8, 4) + struct.pack(">IIIH", 0, 0, 0, 0) +
              bytes(4 * w * h))
PY
  check "picture files written" $?
  out="$work/photo_render.png"
  render "$work/photo.png" "$out"
  if rendered "photo.png" "$out"; then
    got=$(probe "$out" size)
    check "photo.png: 1280 x 828" "$([ "$got" = "1280 828" ]; echo $?)" "got $got"
    probe "$out" near 9 19 33 0 0 56 1280 828
    check "photo.png: background alone below the header band" $?
  fi
  got=$(extents_of "$work/photo.png")
  check "photo.png: extents 0 0 3 2" "$([ "$got" = "0 0 3 2" ]; echo $?)" "got ${got:-nothing}"
  expect_refused "a CMYK PSD" "$work/cmyk.psd"

  # A drawing the core can show: the demo drawing.
  render "$ROOT/samples/demo_panel.dxf" "$work/demo.png"
  if rendered "the demo drawing" "$work/demo.png"; then
    check "1280 x 828 at 96 dpi" "$([ "$(probe "$work/demo.png" size)" = "1280 828" ]; echo $?)"
    probe "$work/demo.png" opaque
    check "alpha 255 everywhere" $?
  fi
  # (An output file in a folder that does not exist.)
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
}

section_corpus() {
  # Corpus drawings: drawing coordinates are placed through the snapshot's extents and the fit of a
  # whole drawing (below the header band, a 16-px margin, 0.9 of the room), within 2 px.
  if [ -f "$corpus/sample_2018.dxf" ]; then
    ext=$(extents_of "$corpus/sample_2018.dxf")
    echo "sample_2018.dxf extents: $ext"
    for dpi in 96 144 192; do
      out="$work/sample_$dpi.png"
      render "$corpus/sample_2018.dxf" "$out" --dpi "$dpi"
      label="sample_2018 at $dpi dpi"
      rendered "$label" "$out" || continue
      W=$(scaled 1280 $dpi)
      H=$(scaled 828 $dpi)
      band=$(scaled 56 $dpi)
      got=$(probe "$out" size)
      check "$label: $W x $H" "$([ "$got" = "$W $H" ]; echo $?)" "got $got"
      probe "$out" opaque
      check "$label: alpha 255 everywhere" $?
      view() { probe "$out" --view $ext $dpi "$@"; }
      at_least "$label: the green LINE" "$(view line 0 255 0 99.68126274521871 94.69575912391304 \
        199.6812627452187 94.69575912391304)" 95
      at_least "$label: the vertical white LINE" "$(view line 255 255 255 199.6812627452187 194.695759123913 \
        199.6812627452187 94.69575912391304)" 95
      at_least "$label: the diagonal white LINE" "$(view line 255 255 255 99.68126274521871 94.69575912391304 \
        199.6812627452187 194.695759123913)" 95
      at_least "$label: the yellow CIRCLE" "$(view circle 255 255 0 199.6812627452187 24.69575912391304 20)" 90
      at_least "$label: the yellow TEXT" "$(view tinted 255 255 0 -50 130 60 145)" 100
      view near 9 19 33 0 100 -80 170 0
      check "$label: an empty box is background" $?
      probe "$out" near 11 23 39 2 "$(scaled 160 $dpi)" 0 "$W" "$band"
      check "$label: the header band" $?
      light=$(probe "$out" light "$(scaled 20 $dpi)" "$(scaled 10 $dpi)" "$(scaled 150 $dpi)" "$(scaled 46 $dpi)")
      at_least "$label: the title" "$light" 20
    done

    # With LightCanvas=1 in display.ini the render takes the light canvas: its background in the empty
    # box and the white lines drawn dark.
    ini_dir="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/Velkora/QuarnelViewer"
    mkdir -p "$ini_dir"
    printf '[Display]\r\nLightCanvas=1\r\n' >"$ini_dir/display.ini"
    out="$work/sample_light.png"
    render "$corpus/sample_2018.dxf" "$out"
    rm -f "$ini_dir/display.ini"
    if rendered "sample_2018 on the light canvas" "$out"; then
      view() { probe "$out" --view $ext 96 "$@"; }
      view near 244 247 251 0 100 -80 170 0
      check "sample_2018 on the light canvas: the empty box is RGB(244, 247, 251)" $?
      at_least "sample_2018 on the light canvas: the vertical white LINE in RGB(35, 48, 66)" \
        "$(view line 35 48 66 199.6812627452187 194.695759123913 199.6812627452187 94.69575912391304)" 95
      at_least "sample_2018 on the light canvas: the diagonal white LINE in RGB(35, 48, 66)" \
        "$(view line 35 48 66 99.68126274521871 94.69575912391304 199.6812627452187 194.695759123913)" 95
    fi
  fi

  if [ -f "$corpus/r13/v.dxf" ]; then
    out="$work/v.png"
    ext=$(extents_of "$corpus/r13/v.dxf")
    echo "r13/v.dxf extents: $ext"
    render "$corpus/r13/v.dxf" "$out"
    if rendered "r13/v.dxf" "$out"; then
      view() { probe "$out" --view $ext 96 "$@"; }
      while read -r x1 y1 x2 y2; do
        at_least "r13/v.dxf: the red edge ($x1, $y1)-($x2, $y2)" "$(view line 255 0 0 $x1 $y1 $x2 $y2)" 95
      done <<'EDGES'
25.388027 -37.737713 25.388027 45.387254
-12.018217 -37.737713 25.388027 -37.737713
-12.018217 45.387254 -12.018217 -37.737713
25.388027 45.387254 -12.018217 45.387254
12.250954 24.931799 1.118856 24.931799
12.250954 36.063898 12.250954 24.931799
1.118856 36.063898 12.250954 36.063898
1.118856 24.931799 1.118856 36.063898
EDGES
      at_least "r13/v.dxf: the white TEXT \"V\"" "$(view tinted 255 255 255 -12 -59 25 -40)" 300
    fi
  fi

  # The binary DXF: files are routed by extension and ".dxfb" is not one the viewer opens, so a copy
  # named ".dxf" is rendered (binary DXF is recognised by its sentinel).
  if [ -f "$corpus/example_2018.dxfb" ]; then
    binary="$work/example_2018_binary.dxf"
    cp "$corpus/example_2018.dxfb" "$binary"
    chmod u+w "$binary"
    out="$work/example_2018_binary.png"
    ext=$(extents_of "$binary")
    echo "example_2018.dxfb extents: $ext"
    render "$binary" "$out"
    if rendered "example_2018.dxfb" "$out"; then
      at_least "example_2018.dxfb: pure cyan" "$(probe "$out" count 0 255 255 0 56 1280 828)" 1
      at_least "example_2018.dxfb: pure yellow" "$(probe "$out" count 255 255 0 0 56 1280 828)" 1
      at_least "example_2018.dxfb: the cyan TEXT" \
        "$(probe "$out" --view $ext 96 tinted 0 255 255 5700 1200 6900 1500)" 40
    fi
  fi

  if [ -f "$corpus/example_2018.dxf" ]; then
    out="$work/example_2018.png"
    ext=$(extents_of "$corpus/example_2018.dxf")
    echo "example_2018.dxf extents: $ext"
    render "$corpus/example_2018.dxf" "$out"
    if rendered "example_2018.dxf" "$out"; then
      at_least "example_2018.dxf: the large cyan ATTRIB" "$(probe "$out" tinted 0 255 255 0 56 1280 828)" 1000
      # The block "bloko" holds four LINEs of layer "Tavolo 3" (cyan); the reference 0x756 places it at
      # the origin scaled by (3256.517756985835, -1843.492018676836), turned by 311.3439199910583
      # degrees, which dominates the extents. Its LINEs, carried through that placement:
      view() { probe "$out" --view $ext 96 "$@"; }
      while read -r x1 y1 x2 y2; do
        at_least "example_2018.dxf: the block LINE ($x1, $y1)-($x2, $y2)" \
          "$(view line 0 255 255 $x1 $y1 $x2 $y2)" 95
      done <<'LINES'
-562191.2703493047 -1672547.1795475578 731426.8775168756 -1085950.4859364305
731426.8775168756 -1085950.4859364305 -741961.6934590824 375807.83559850766
-741961.6934590824 375807.83559850766 -1715106.754257795 -149463.92384471814
-1715106.754257795 -149463.92384471814 -2680430.0681091985 876718.5634592006
LINES
    fi
  fi
}

section_parts() {
  # render_part NAME LABEL HANDLE...: a copy of example_2018.dxf whose ENTITIES section keeps only
  # those handles, rendered to example_2018_NAME.png; sets part, out and ext, true when there is a
  # PNG to probe.
  render_part() {
    local name=$1 label=$2
    shift 2
    part="$work/example_2018_$name.dxf"
    python3 "$(dirname "$0")/dxf_keep.py" "$corpus/example_2018.dxf" "$part" "$@"
    check "example_2018.dxf: a copy with the $label" $?
    out="$work/example_2018_$name.png"
    ext=$(extents_of "$part")
    echo "example_2018.dxf $label: extents $ext"
    render "$part" "$out"
    rendered "example_2018.dxf $label" "$out"
  }

  if [ -f "$corpus/example_2018.dxf" ]; then
    # The other references and the hatch of example_2018.dxf are below a pixel in the whole drawing's
    # view (section corpus), and the command line renders only whole drawings: each is checked in a
    # copy of the drawing whose ENTITIES section keeps only them (header, tables and blocks
    # unchanged), so the fit enlarges them.

    # Eight references to the block "CIRKLO_PUNKTOJ" (a CIRCLE of radius 130.0490046078758 about the
    # block origin, layer "Tavolo 3", and POINTs, which are not drawn), unscaled, in two rows.
    if render_part circles "CIRKLO_PUNKTOJ references" 1C8 1D0 1D1 1D2 1D3 1D4 1D5 1D6; then
      view() { probe "$out" --view $ext 96 "$@"; }
      for x in 8482.030567364651 8688.507233303754 8894.983899242856 9101.460565181957; do
        for y in -1381.341268226861 -1582.968414015893; do
          at_least "example_2018.dxf: the block CIRCLE at ($x, $y)" \
            "$(view circle 0 255 255 $x $y 130.0490046078758)" 90
        done
      done
    fi

    # The hatch 0x24F ("ANGLE", layer "Tavolo 3", not solid): one boundary path of six line edges, and
    # two families of dashed lines through the origin, at 0 degrees spaced (0, 13.97) and at 90 degrees
    # spaced (-13.97, 0), each dashed 10.16 on and 3.81 off. Inside the boundary the dashes lie where
    # the pattern puts them and the gaps stay open; outside it nothing is drawn.
    if render_part hatch "hatch" 24F; then
      view() { probe "$out" --view $ext 96 "$@"; }
      boundary="1403.271282119223 1189.00937966363 1394.543262823821 1405.563510462793
        1202.637874609587 1506.281889427836 1019.460505690754 1390.446137593716
        1028.188524986156 1173.892006794553 1220.093913200391 1073.17362782951"
      for family in "0 0 0 0 13.97" "90 0 0 -13.97 0.0000000000000009"; do
        read -r dashes gaps <<<"$(view dashes 0 255 255 $family 10.16 3.81 $boundary)"
        at_least "example_2018.dxf hatch: dashes of the lines at ${family%% *} degrees" "$dashes" 95
        at_least "example_2018.dxf hatch: gaps of the lines at ${family%% *} degrees" "$gaps" 95
      done
      at_least "example_2018.dxf hatch: cyan ink" "$(probe "$out" count 0 255 255 0 56 1280 828)" 1000
      got=$(view ink-outside $boundary)
      check "example_2018.dxf hatch: nothing drawn outside the boundary" \
        "$([ "$got" = 0 ]; echo $?)" "got $got pixels"
    fi

    # The 3D POLYLINE 0x41A (layer "Tavolo 3", flag word 9: 3D and closed) through four vertices: its
    # closing edge runs from the last vertex back to the first.
    if render_part polyline "closed 3D polyline" 41A; then
      at_least "example_2018.dxf closed 3D polyline: the closing edge" \
        "$(probe "$out" --view $ext 96 line 0 255 255 3869.533843413767 4177.649923262783 \
          1945.931684777708 4029.762227574174)" 95
    fi
  fi

  # A layout by name, the options in either order: Layout1 of layout.dxf is its sheet, the 420 × 297
  # frame, the title text and the viewport's circle at 200 / 120 of its size. An unknown name ends with
  # 6 and says so on standard error, without a PNG.
  layout_drawing="$ROOT/../shared/fixtures/kinds/layout.dxf"
  if [ -f "$layout_drawing" ]; then
    out="$work/layout_unknown.png"
    rm -f "$out"
    render "$layout_drawing" "$out" --layout NoSuchLayout
    check "layout.dxf, an unknown layout: exit 6" "$([ "$rc" -eq 6 ]; echo $?)" "got $rc"
    check "layout.dxf, an unknown layout: no PNG" "$([ ! -e "$out" ]; echo $?)"
    case "$err" in *"preview layout not found: NoSuchLayout (layouts: Model, Layout1)"*) r=0 ;; *) r=1 ;; esac
    check "layout.dxf, an unknown layout: named on standard error" "$r" "got: $err"
    out="$work/layout1.png"
    ext=$(extents_of "$layout_drawing" Layout1)
    echo "layout.dxf Layout1 extents: $ext"
    render "$layout_drawing" "$out" --layout Layout1 --dpi 120
    if rendered "layout.dxf Layout1" "$out" && [ -n "$ext" ]; then
      view() { probe "$out" --view $ext 120 "$@"; }
      at_least "layout.dxf Layout1: the frame's bottom" "$(view line 255 255 255 0 0 420 0)" 95
      at_least "layout.dxf Layout1: the frame's right side" "$(view line 255 255 255 420 0 420 297)" 95
      at_least "layout.dxf Layout1: the viewport's circle" "$(view circle 255 255 255 210 150 83.33333333333333)" 90
      at_least "layout.dxf Layout1: the title text" "$(view tinted 255 255 255 300 10 340 15)" 30
      # The same layout as a PDF page: rasterised by poppler, its lit pixels and the render's agree.
      pdf="$work/layout1.pdf"
      rm -f "$pdf" "$work/layout1-pdf.ppm"
      pdf_rc=0
      timeout 300 wine "$BRENLOW_EXE" --export-pdf "$(windows_path "$layout_drawing")" "$(windows_path "$pdf")" \
        --layout Layout1 >/dev/null 2>&1 || pdf_rc=$?
      check "layout.dxf Layout1 PDF: exit 0" "$pdf_rc" "got $pdf_rc"
      if [ -s "$pdf" ] && command -v pdftoppm >/dev/null; then
        pdftoppm -r 100 -singlefile "$pdf" "$work/layout1-pdf" >/dev/null 2>&1
        overlap=$(python3 "$(dirname "$0")/pdf_overlap.py" "$out" 120 $ext "$work/layout1-pdf.ppm")
        echo "layout.dxf Layout1: the PDF's raster and the render agree on $overlap % of their lit pixels"
        check "layout.dxf Layout1: PDF raster matches the render (>= 90 %)" \
          "$(python3 -c 'import sys; sys.exit(0 if float(sys.argv[1]) >= 90 else 1)' "${overlap:-0}"; echo $?)" \
          "got ${overlap:-nothing}"
      fi
    fi
  fi

  # The sprinkler sheet's Layout1, rendered as a layout brought on display: the HIDDEN arcs 7FA1 and
  # 7FA2 of its detail callout (linetype scale 20: 5 on, 2.5 off, about 13 and 7 px at 192 dpi) are
  # drawn in pieces shorter than a dash, each going on with the pattern where the one before left it.
  # With the pattern phases of another layout's segments every piece starts a dash afresh and the arcs
  # draw continuous. Along the middle of each arc 40 to 90 % of the points have ink within 1 px.
  sheet="$ROOT/../shared/fixtures/other_writers/sprinkler_sheet.dwg"
  if [ -f "$sheet" ]; then
    out="$work/sprinkler_layout1.png"
    ext=$(extents_of "$sheet" Layout1)
    check "sprinkler_sheet.dwg Layout1: extents written" "$([ -n "$ext" ]; echo $?)"
    echo "sprinkler_sheet.dwg Layout1 extents: $ext"
    render "$sheet" "$out" --layout Layout1 --dpi 192
    if rendered "sprinkler_sheet.dwg Layout1" "$out" && [ -n "$ext" ]; then
      # Each arc: centre, radius, and the angles (radians) of the middle part looked at.
      while read -r name cx cy r from to; do
        path=$(python3 -c 'import math, sys
cx, cy, r, a, b = map(float, sys.argv[1:])
print(*(f"{cx + r * math.cos(a + (b - a) * k / 64):.6f} {cy + r * math.sin(a + (b - a) * k / 64):.6f}" for k in range(65)))' \
          "$cx" "$cy" "$r" "$from" "$to")
        lit=$(probe "$out" --view $ext 192 lit-along 1 $path)
        echo "sprinkler_sheet.dwg Layout1 HIDDEN arc $name: $lit % of its points lit"
        check "sprinkler_sheet.dwg Layout1: the HIDDEN arc $name dashed (40-90 % lit)" \
          "$([ "${lit:-0}" -ge 40 ] && [ "${lit:-100}" -le 90 ]; echo $?)" "got ${lit:-nothing} %"
      done <<'ARCS'
7FA1 269.645092 543.778601 32.466652 1.8 3.85
7FA2 298.339631 534.317293 41.927960 4.3 7.6
ARCS
    fi
  fi
}

section_kinds() {
  # The kinds drawings (dimensions, leaders, multileaders, points, infinite lines, filled solids, a
  # multiline, meshes, pictures, a wipeout): each renders with its ink. The multiline, the meshes and
  # the multileaders are all their drawings hold, so without them a drawing would show nothing; the
  # solid, the trace and the three-corner solid are filled in their colours, not outlined; the picture
  # beside image.dxf is drawn in its red, and the missing one of image_missing.dxf as its frame.
  if [ -d "$kinds" ]; then
    for row in "dims 255 255 255 1500" "leader 255 255 255 1500" "mleader 255 255 255 2500" \
      "points 255 255 255 1500" "xray 255 255 255 3000" "solids 255 0 0 20000" "solids 0 255 0 20000" \
      "solids 0 0 255 8000" "mline 255 255 255 2500" "meshes 255 255 255 2500" "image 200 30 30 100000" \
      "image_missing 255 255 255 3000" "wipeout 255 255 255 2000"; do
      read -r name r g b least <<<"$row"
      out="$work/kinds_$name.png"
      [ -s "$out" ] || render "$kinds/$name.dxf" "$out"
      rendered "kinds/$name.dxf" "$out" || continue
      at_least "kinds/$name.dxf: RGB($r, $g, $b) pixels" "$(probe "$out" count $r $g $b 0 56 1280 828)" "$least"
    done
  fi
}

section_patterns() {
  # Line patterns and line weights, on copies written into the work folder: one with every linetype
  # CONTINUOUS, one whose circle is DASHED (the drawing has no HIDDEN record, so its circle falls back
  # to continuous) and one with $LWDISPLAY off. Along each patterned line 40 to 90 % of the pixels of
  # the continuous copy stay lit; the continuous line and the circle of an unknown linetype are the
  # same in both.
  if [ -f "$kinds/dashed.dxf" ] && [ -f "$kinds/lweights.dxf" ]; then
    python3 - "$kinds/dashed.dxf" "$kinds/lweights.dxf" "$work" <<'PY'
import sys
dashed, lweights, work = sys.argv[1:]
def rewrite(source, target, change):
    # change(code, the value before, value) gives the new value or None to keep it.
    lines = open(source, "rb").read().splitlines(keepends=True)
    for i in range(0, len(lines) - 1, 2):
        value = lines[i + 1].rstrip(b"\r\n")
        new = change(lines[i].strip(), lines[i - 1].strip() if i else b"", value.strip())
        if new is not None:
            lines[i + 1] = new + lines[i + 1][len(value):]
    open(target, "wb").write(b"".join(lines))
# Group 6 names a layer's or an entity's linetype; the LTYPE records keep their names (group 2).
rewrite(dashed, work + "/dashed_continuous.dxf", lambda code, before, value:
        b"CONTINUOUS" if code == b"6" and value.upper() in (b"DASHED", b"CENTER", b"HIDDEN") else None)
rewrite(dashed, work + "/dashed_circle.dxf", lambda code, before, value:
        b"DASHED" if code == b"6" and value.upper() == b"HIDDEN" else None)
rewrite(lweights, work + "/lweights_off.dxf", lambda code, before, value:
        b"0" if code == b"290" and before == b"$LWDISPLAY" else None)
PY
    check "continuous, dashed-circle and weightless copies written" $?
    ext=$(extents_of "$kinds/dashed.dxf")
    render "$kinds/dashed.dxf" "$work/dashed.png"
    rendered "kinds/dashed.dxf" "$work/dashed.png"
    render "$work/dashed_continuous.dxf" "$work/dashed_continuous.png"
    rendered "dashed.dxf, continuous" "$work/dashed_continuous.png"
    render "$work/dashed_circle.dxf" "$work/dashed_circle.png"
    rendered "dashed.dxf, dashed circle" "$work/dashed_circle.png"
    circle=$(python3 -c 'import math; print(*(f"{50 + 20 * math.cos(k * math.pi / 48):.6f} {40 + 20 * math.sin(k * math.pi / 48):.6f}" for k in range(97)))')
    for row in "DASHED-through-its-layer dashed 0 0 100 0" "CENTER-at-scale-0.5 dashed 0 10 100 10" \
      "DASHED-circle dashed_circle $circle" \
      "DASHED-polyline-with-flag-128 dashed 0 70 10 75 20 70 30 75 40 70" \
      "continuous dashed 0 90 100 90" "unknown-HIDDEN-circle dashed $circle"; do
      read -r name png points <<<"$row"
      dashed=$(probe "$work/$png.png" --view $ext 96 ink-near 1 $points)
      solid=$(probe "$work/dashed_continuous.png" --view $ext 96 ink-near 1 $points)
      echo "dashed.dxf $name: $dashed of $solid lit pixels"
      if [ "$name" = continuous ] || [ "$name" = unknown-HIDDEN-circle ]; then
        check "dashed.dxf $name: unchanged" "$([ "$dashed" -eq "$solid" ] && [ "$solid" -gt 300 ]; echo $?)"
      else
        check "dashed.dxf $name: gaps (40-90 % lit)" \
          "$([ "$solid" -gt 100 ] && [ $((dashed * 100)) -ge $((solid * 40)) ] &&
            [ $((dashed * 100)) -le $((solid * 90)) ]; echo $?)" "$dashed of $solid"
      fi
    done

    # The lines of 0.13, 0.50 and 2.00 mm at y = 0, 10 and 20: ink per unit of their middle part.
    ext=$(extents_of "$kinds/lweights.dxf")
    widths() {  # widths PNG: the ink near each of the three lines
      local y
      for y in 0 10 20; do
        printf '%s ' "$(probe "$1" --view $ext 96 ink-near 8 20 $y 80 $y)"
      done
    }
    render "$kinds/lweights.dxf" "$work/lweights.png"
    rendered "kinds/lweights.dxf" "$work/lweights.png"
    render "$work/lweights_off.dxf" "$work/lweights_off.png"
    rendered "lweights.dxf, display off" "$work/lweights_off.png"
    render "$work/lweights_off.dxf" "$work/lweights_asked.png" --dpi 96 --lineweights
    rendered "lweights.dxf, display off, --lineweights" "$work/lweights_asked.png"
    read -r thin mid heavy <<<"$(widths "$work/lweights.png")"
    read -r off1 off2 off3 <<<"$(widths "$work/lweights_off.png")"
    read -r on1 on2 on3 <<<"$(widths "$work/lweights_asked.png")"
    echo "lweights.dxf ink: shown $thin $mid $heavy; off $off1 $off2 $off3; --lineweights $on1 $on2 $on3"
    check "lweights.dxf: 2.00 mm at least 3 x 0.13 mm, 0.50 mm between" \
      "$([ "$heavy" -ge $((3 * thin)) ] && [ "$mid" -gt "$thin" ] && [ "$heavy" -gt "$mid" ]; echo $?)"
    check "lweights.dxf, display off: all one pixel" \
      "$([ "$off1" -eq "$thin" ] && [ "$off2" -eq "$thin" ] && [ "$off3" -eq "$thin" ]; echo $?)"
    check "lweights.dxf, display off, --lineweights: as shown" \
      "$([ "$on1" -eq "$thin" ] && [ "$on2" -eq "$mid" ] && [ "$on3" -eq "$heavy" ]; echo $?)"
  fi
}

for section in "$@"; do
  case " ${sections[*]} " in
    *" $section "*) "section_$section" ;;
    *) check "a section named $section" 1 "the sections: ${sections[*]}" ;;
  esac
done
finish
