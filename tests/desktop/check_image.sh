#!/usr/bin/env bash
# Brenlow.exe as users get it: at most 16 MiB (16,777,216 bytes) and without debug sections, with its
# symbols in Brenlow.exe.debug beside it, named with the right CRC by the program's GNU debug link.
# The size and section check is also shown refusing an image with debug sections and one above its limit.
# Needs OBJDUMP and OBJCOPY (the toolchain's binutils) and BRENLOW_EXE; no Wine.
source "$(dirname "$0")/check_common.sh"
limit=16777216

# image_faults FILE LIMIT: what keeps FILE from shipping, one line each; nothing when it may ship.
image_faults() {
  local file=$1 max=$2 size headers debug
  if ! size=$(stat -c %s "$file" 2>/dev/null); then
    echo "no file $file"
    return
  fi
  [ "$size" -le "$max" ] || echo "$size bytes, above $max"
  if ! headers=$("$OBJDUMP" -h "$file" 2>&1); then
    echo "objdump -h failed: $headers"
    return
  fi
  debug=$(printf '%s\n' "$headers" | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^\.debug_/ { printf "%s ", $2 }')
  [ -z "$debug" ] || echo "debug sections: $debug"
}

exe=$BRENLOW_EXE
symbols=$exe.debug
size=$(stat -c %s "$exe" 2>/dev/null || echo 0)
echo "$(basename "$exe"): $size bytes; $(basename "$symbols"): $(stat -c %s "$symbols" 2>/dev/null || echo no) bytes"

faults=$(image_faults "$exe" "$limit")
check "$(basename "$exe"): at most $limit bytes, no debug sections" "$([ -z "$faults" ]; echo $?)" "$faults"

# The check itself: the symbols file is all debug sections, and the program is above a limit of one
# byte less than its size.
faults=$(image_faults "$symbols" 1000000000)
case "$faults" in *"debug sections: "*".debug_info "*) r=0 ;; *) r=1 ;; esac
check "an image with debug sections is refused (the symbols file)" "$r" "got: $faults"
faults=$(image_faults "$exe" $((size - 1)))
case "$faults" in *"$size bytes, above $((size - 1))"*) r=0 ;; *) r=1 ;; esac
check "an image above the limit is refused" "$r" "got: $faults"

# The debug link: the symbols file's name, NUL-padded to 4 bytes, then the CRC-32 of its contents.
link=$(mktemp)
copy=$(mktemp)
trap 'rm -f "$link" "$copy"' EXIT
if "$OBJCOPY" --dump-section ".gnu_debuglink=$link" "$exe" "$copy" 2>/dev/null; then
  result=$(python3 - "$link" "$symbols" <<'PY'
import sys, zlib
data = open(sys.argv[1], "rb").read()
if not data:
    print("no debug link")
    sys.exit()
name = data.split(b"\0", 1)[0]
offset = (len(name) + 4) & ~3
crc = int.from_bytes(data[offset:offset + 4], "little")
actual = 0
try:
    with open(sys.argv[2], "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            actual = zlib.crc32(block, actual)
except OSError as e:
    print(f"name {name.decode(errors='replace')}, symbols file unreadable: {e}")
    sys.exit()
print(f"name {name.decode(errors='replace')}, crc {'matches' if crc == actual else 'differs'}")
PY
  )
else
  result="no .gnu_debuglink section"
fi
expected="name $(basename "$symbols"), crc matches"
check "the debug link names $(basename "$symbols") with its CRC" "$([ "$result" = "$expected" ]; echo $?)" \
  "got: $result"
finish
