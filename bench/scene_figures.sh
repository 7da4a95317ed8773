#!/usr/bin/env bash
# The scene figures of drawings of 20,000 items: for the circles, curves, dots, symbols and wiring
# mixes (ASCII DXF, generated into a scratch folder) and the three damaged files that once took
# seconds, at 1, 4 and 8 threads, the median of RUNS runs of the read alone (drawing_bench --stage
# read) and of the whole open (--stage open): the open, its scene, open ÷ read, the records drawn and
# the peak memory of each.
#
#   bench/scene_figures.sh [BENCH] [RUNS] [OTHER_BENCH]   (default build/native's drawing_bench, 5)
#
# With OTHER_BENCH (a drawing_bench of another build, say the one before a change), each run of
# BENCH is paired with a run of OTHER_BENCH, in turn, and both are printed with their ratio, so that
# a drift of the machine's speed falls on both.
#
# With SCENE_FIGURES_REPEAT=N (N > 1), each run reads and opens the file N times in one process and
# keeps the last: its memory then comes from pages the process has just given back, not from pages
# a virtual machine's host may have taken away, whose first writes can cost ten times more. These
# are the figures of a viewer that has opened a drawing before.
#
# SCENE_FIGURES_DWG_TWINS=1 adds, after each mix, its DWG twin (written by write_dwg_twin beside
# BENCH): the same drawing opened from an AC1015 file.
#
# SCENE_FIGURES_ARGS adds options to each run of BENCH (not of OTHER_BENCH), say --keep-pages.
# SCENE_FIGURES_MIXES (default "circles curves dots symbols wiring"), SCENE_FIGURES_THREADS (default
# "1 4 8") and SCENE_FIGURES_DAMAGED=0 (the damaged files left out) narrow the table.
#
# "open/read" is the median of each run's open ÷ read (the two taken one after the other), not the
# ratio of the medians printed beside it; "quickest" is the quickest open ÷ the quickest read.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench=${1:-$root/build/native/bench/drawing_bench}
runs=${2:-5}
other=${3:-}
gen=$(dirname "$bench")/gen_dxf_drawing
hostile=$root/../shared/fixtures/hostile
scratch=${SCENE_FIGURES_SCRATCH:-${TMPDIR:-/tmp}/scene_figures}
mkdir -p "$scratch"

files=()
for mix in ${SCENE_FIGURES_MIXES:-circles curves dots symbols wiring}; do
    out=$scratch/$mix.dxf
    [ -s "$out" ] || "$gen" --mix "$mix" "$out"
    files+=("$out")
    if [ "${SCENE_FIGURES_DWG_TWINS:-0}" = 1 ]; then
        twin=$scratch/$mix.dwg
        [ -s "$twin" ] || "$(dirname "$bench")/write_dwg_twin" "$out" "$twin" >&2
        files+=("$twin")
    fi
done
for name in dwg_damaged_blocks_slow_open.dwg dwg_damaged_polylines_slow_open.dwg dxfb_zeroed_block_slow_open.dxf; do
    [ "${SCENE_FIGURES_DAMAGED:-1}" = 0 ] && break
    if [ -f "$hostile/$name" ]; then files+=("$hostile/$name"); else echo "missing: $hostile/$name (left out)" >&2; fi
done

repeat=${SCENE_FIGURES_REPEAT:-1}

echo "load before the runs: $(uptime | sed 's/.*load/load/')"
for file in "${files[@]}"; do
    for threads in ${SCENE_FIGURES_THREADS:-1 4 8}; do
        log=$scratch/runs.jsonl
        : >"$log"
        for ((i = 0; i < runs; ++i)); do
            for side in A B; do
                program=$bench
                extra=(${SCENE_FIGURES_ARGS:-})
                if [ "$side" = B ]; then
                    [ -n "$other" ] || continue
                    program=$other
                    extra=()
                fi
                read_line='{}'
                case $file in
                    *.dxf)
                        read_line=$("$program" "${extra[@]}" --stage read --threads "$threads" $(yes "$file" | head -n "$repeat") \
                            2>/dev/null | grep '^{' | tail -n 1)
                        ;;
                esac
                open_line=$("$program" "${extra[@]}" --stage open --threads "$threads" $(yes "$file" | head -n "$repeat") \
                    2>/dev/null | grep '^{' | tail -n 1)
                printf '{"side":"%s","read":%s,"open":%s}\n' "$side" "$read_line" "$open_line" >>"$log"
            done
        done
        python3 - "$log" "$(basename "$file")" "$threads" "$file" <<'EOF'
import json, os, statistics, sys
rows = [json.loads(l) for l in open(sys.argv[1], encoding="utf-8")]
def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else float("nan")
def figures(side):
    mine = [r for r in rows if r["side"] == side]
    if not mine:
        return None
    reads = [r["read"].get("ms", {}).get("read") for r in mine]
    opens = [r["open"]["ms"]["open"] for r in mine]
    read = med(reads)
    open_ms = med(opens)
    scene = med([r["open"]["ms"]["scene"] for r in mine])
    snapshot = mine[0]["open"]["snapshot"]
    # Each run's read and open are taken back to back, so their ratio holds even when the machine's
    # speed drifts between runs, as a virtual machine's does; the ratio of the two medians would not.
    ratio = med([o / r for o, r in zip(opens, reads) if r])
    # The quickest read and open: what a quiet machine gives, as far as RUNS runs can tell.
    known = [r for r in reads if r is not None]
    best = min(opens) / min(known) if known and min(known) else float("nan")
    return {"read": read, "open": open_ms, "scene": scene, "ratio": ratio, "best": best,
            "mib": med([r["open"]["peak_rss_mib"] for r in mine]), "segments": snapshot["segments"],
            "curves": snapshot.get("curves", 0), "segment_bytes": snapshot.get("segment_record_bytes", 56),
            "curve_bytes": snapshot.get("curve_record_bytes", 0),
            "texts": snapshot["texts"], "fills": snapshot["fills"],
            "notes": len(snapshot.get("notifications", []))}
a, b = figures("A"), figures("B")
def line(name, f):
    return (f"  {name}: read {f['read']:.1f} ms, open {f['open']:.1f} ms (scene {f['scene']:.1f}), open/read "
            f"{f['ratio']:.2f} (quickest {f['best']:.2f}), peak {f['mib']:.0f} MiB, {f['segments']} segments of "
            f"{f['segment_bytes']} B, {f['curves']} curves of {f['curve_bytes']} B, {f['texts']} texts, "
            f"{f['fills']} fills, {f['notes']} notifications")
print(f"== {sys.argv[2]} --threads {sys.argv[3]}")
print(line("this", a))
size_mib = os.path.getsize(sys.argv[4]) / 2**20
print(f"  file {size_mib:.1f} MiB, peak/file {a['mib'] / size_mib:.2f}")
if b:
    print(line("other", b))
    print(f"  this/other: open {a['open'] / b['open']:.2f}, peak {a['mib'] / b['mib']:.2f}")
EOF
    done
done
