#!/usr/bin/env bash
# The in-process window and painting tests, on a large screen.
source "$(dirname "$0")/check_common.sh"
if [ "${1:-}" != --inner ]; then
  with_wine_display 3840x2400 bash "$0" --inner
  exit $?
fi
BRENLOW_EXE_W=$(windows_path "$BRENLOW_EXE")
export BRENLOW_EXE_W
DESKTOP_DATA_W=$(windows_path "$ROOT/tests/desktop/data")
export DESKTOP_DATA_W
corpus="$ROOT/../shared/fixtures/corpus"
if [ -d "$corpus" ]; then
  DESKTOP_CORPUS_W=$(windows_path "$(cd "$corpus" && pwd)")
  export DESKTOP_CORPUS_W
fi
kinds="$ROOT/../shared/fixtures/kinds"
if [ -d "$kinds" ]; then
  DESKTOP_KINDS_W=$(windows_path "$(cd "$kinds" && pwd)")
  export DESKTOP_KINDS_W
fi
timeout 600 wine "$DESKTOP_WIN_TESTS"
