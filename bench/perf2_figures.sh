#!/usr/bin/env bash
# The open figures of large drawings: for the wiring, basic and search mixes (ASCII, generated
# into a scratch folder) and two corpus drawings, at one thread and at 8, the median of 5 runs of
# the read alone (drawing_bench --stage read) and of the whole open (--stage open): ms.open, the
# read, ms.scene, ms.search with its six phases, and the peak memory of each.
#
#   bench/perf2_figures.sh [BUILD_DIR] [RUNS]     (default build/native and 5)
#
# Prints one table per drawing and thread count, with the machine's load before the runs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/native}
runs=${2:-5}
bench=$build/bench/drawing_bench
gen=$build/bench/gen_dxf_drawing
corpus=$root/../shared/fixtures/corpus
scratch=${PERF2_SCRATCH:-${TMPDIR:-/tmp}/perf2_figures}
mkdir -p "$scratch"

files=()
for mix in wiring basic search; do
    out=$scratch/$mix.dxf
    [ -s "$out" ] || "$gen" --mix "$mix" "$out"
    files+=("$out")
done
for f in "$corpus/example_2000.dxf" "$corpus/2018/Dynblocks.dwg"; do
    if [ -f "$f" ]; then files+=("$f"); else echo "missing: $f (left out)" >&2; fi
done

for file in "${files[@]}"; do
    for threads in 1 8; do
        echo "== $(basename "$file") --threads $threads, $(uptime | sed 's/.*load/load/')"
        reads=$scratch/read.jsonl
        opens=$scratch/open.jsonl
        : >"$reads"
        : >"$opens"
        for ((i = 0; i < runs; ++i)); do
            case $file in
                *.dxf) nice "$bench" --stage read --threads "$threads" "$file" >>"$reads" ;;
            esac
            nice "$bench" --stage open --threads "$threads" "$file" >>"$opens"
        done
        python3 - "$reads" "$opens" "$(stat -c %s "$file")" <<'EOF'
import json, statistics, sys
def lines(path):
    return [json.loads(l) for l in open(path, encoding="utf-8") if l.startswith("{")]
def med(values):
    return statistics.median(values) if values else float("nan")
reads, opens, size = lines(sys.argv[1]), lines(sys.argv[2]), int(sys.argv[3])
rows = []
if reads:
    rows.append(("read ms", med([r["ms"]["read"] for r in reads])))
    rows.append(("read peak_rss_mib", med([r["peak_rss_mib"] for r in reads])))
rows.append(("ms.open", med([o["ms"]["open"] for o in opens])))
rows.append(("ms.scene", med([o["ms"]["scene"] for o in opens])))
rows.append(("ms.search", med([o["ms"].get("search", float("nan")) for o in opens])))
for p in range(6):
    rows.append((f"  search phase {p + 1}", med([o["search"]["phase_ms"][p] for o in opens if "search" in o])))
rows.append(("open peak_rss_mib", med([o["peak_rss_mib"] for o in opens])))
rows.append(("file MiB", size / 1048576))
for name, value in rows:
    print(f"  {name:22s} {value:10.1f}")
if reads:
    r = med([x["ms"]["read"] for x in reads])
    o = med([x["ms"]["open"] for x in opens])
    print(f"  {'open / read':22s} {o / r:10.2f}")
print(f"  {'open peak / file':22s} {med([x['peak_rss_mib'] for x in opens]) / (size / 1048576):10.2f}")
EOF
    done
done
