#!/usr/bin/env python3
"""Compares two runs of bench/drawing_bench (one JSON line per file), field for field, leaving out
times and memory. Prints each difference and exits 1 when there is one.

    compare_bench.py BEFORE.jsonl AFTER.jsonl

Lines are matched by their "file" value (a name repeated in one run by its order of appearance). Keys named "ms", "peak_rss_mib" or ending in "_ms",
"_per_s" or "_mib" are left out at every depth.
"""
import json
import sys

SKIPPED = {"ms", "peak_rss_mib"}
SKIPPED_SUFFIXES = ("_ms", "_per_s", "_mib")


def strip(value):
    if isinstance(value, dict):
        return {k: strip(v) for k, v in value.items()
                if k not in SKIPPED and not k.endswith(SKIPPED_SUFFIXES)}
    if isinstance(value, list):
        return [strip(v) for v in value]
    return value


def load(path):
    lines = {}
    seen = {}
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            text = text.strip()
            if not text.startswith("{"):
                continue
            record = json.loads(text)
            key = record.get("file", f"line {number}")
            # The open stage names files without their folder: repeated names keep their order.
            count = seen.get(key, 0)
            seen[key] = count + 1
            lines[key if count == 0 else f"{key}#{count + 1}"] = strip(record)
    return lines


def differences(before, after, path=""):
    if isinstance(before, dict) and isinstance(after, dict):
        for key in sorted(set(before) | set(after)):
            where = f"{path}.{key}" if path else key
            if key not in after:
                yield f"{where}: only before: {json.dumps(before[key])[:200]}"
            elif key not in before:
                yield f"{where}: only after: {json.dumps(after[key])[:200]}"
            else:
                yield from differences(before[key], after[key], where)
    elif isinstance(before, list) and isinstance(after, list) and len(before) == len(after):
        for i, (b, a) in enumerate(zip(before, after)):
            yield from differences(b, a, f"{path}[{i}]")
    elif before != after:
        yield f"{path}: {json.dumps(before)[:200]} -> {json.dumps(after)[:200]}"


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    before, after = load(argv[1]), load(argv[2])
    found = 0
    for name in sorted(set(before) | set(after)):
        if name not in after or name not in before:
            print(f"{name}: {'missing after' if name not in after else 'new after'}")
            found += 1
            continue
        for line in differences(before[name], after[name]):
            print(f"{name}: {line}")
            found += 1
    print(f"{len(before)} files before, {len(after)} after, {found} differences")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
