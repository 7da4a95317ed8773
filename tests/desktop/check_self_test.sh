#!/usr/bin/env bash
# Brenlow.exe --self-test prints exactly one line and exits 0.
source "$(dirname "$0")/check_common.sh"
ensure_wine_prefix
mkdir -p "$DESKTOP_WORK"
out="$DESKTOP_WORK/self_test.out"
rc=0
timeout 120 wine "$BRENLOW_EXE" --self-test >"$out" || rc=$?
check "exit code 0" "$([ "$rc" -eq 0 ]; echo $?)" "got $rc"
printf '{"passed":true,"viewport_tests":7,"drawing_loaded":false}\n' >"$out.expected"
cmp -s "$out" "$out.expected"
check "the result line" $? "got: $(od -c "$out" | head -5)"
finish
