#!/usr/bin/env bash
# dev/job_slot, the launcher that shares dev/test's cores between the trees: with a FIFO of two
# slots, six steps started together run at most two at a time, a failing step keeps its exit status
# and gives its slot back, and both slots are there at the end. Without CAD_JOB_SLOTS a step runs at
# once.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME CONDITION-RESULT [DETAIL]
  if [ "$2" -eq 0 ]; then echo "ok   $1"; else echo "FAIL $1${3:+: $3}"; failures=$((failures + 1)); fi
}

mkdir "$work/running"
step() {  # step EXIT-STATUS: one step that notes how many steps run beside it
  "$root/dev/job_slot" bash -c '
    touch "$1/running/$$"; ls "$1/running" | wc -l >>"$1/counts"; sleep 0.2; rm "$1/running/$$"; exit "$2"' \
    step "$work" "$1"
}

export CAD_JOB_SLOTS=$work/slots
mkfifo "$CAD_JOB_SLOTS"
exec {fifo}<>"$CAD_JOB_SLOTS"
printf ss >&"$fifo"
pids=()
for status in 0 0 3 0 0 0; do
  step "$status" &
  pids+=($!)
done
statuses=
for pid in "${pids[@]}"; do
  rc=0
  wait "$pid" || rc=$?
  statuses+="$rc "
done
check "each step's exit status" "$([ "$statuses" = "0 0 3 0 0 0 " ]; echo $?)" "got $statuses"
most=$(sort -n "$work/counts" | tail -n 1)
check "six steps, at most two at a time" "$([ "$(wc -l <"$work/counts")" -eq 6 ] && [ "$most" -le 2 ]; echo $?)" \
  "$(tr '\n' ' ' <"$work/counts")"
left=
read -r -n 2 -t 1 -u "$fifo" left || true
check "both slots given back" "$([ "$left" = ss ]; echo $?)" "read '$left'"

# No FIFO: the step runs at once, its status kept.
rm -f "$work/counts"
rc=0
CAD_JOB_SLOTS= step 5 || rc=$?
check "without slots: the step runs" "$([ "$rc" -eq 5 ] && [ -s "$work/counts" ]; echo $?)" "exit $rc"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
