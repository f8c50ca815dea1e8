#!/usr/bin/env bash
# run_fuzzer.sh FUZZER MAKE_SEEDS KIND HOSTILE_DIR SECONDS: a bounded run of one fuzzer on a
# fresh corpus of the writer's files (or their frame records, KIND frames) and the hostile
# fixtures. Fails on any crash, sanitizer report, leak or input slower than 10 s; a failing
# input is kept in fuzz-artifacts/ beside the fuzzer.
set -uo pipefail
fuzzer=$1 make_seeds=$2 kind=$3 hostile=$4 seconds=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts="$(dirname "$fuzzer")/fuzz-artifacts"
mkdir -p "$artifacts" "$work/corpus"
"$make_seeds" "$work/seeds" || exit 1
cp "$work/seeds/$kind"/* "$work/corpus/"
[ -d "$hostile" ] && cp "$hostile"/*.fl? "$work/corpus/"
echo "seed corpus: $(ls "$work/corpus" | wc -l) inputs"
cd "$work"
"$fuzzer" -max_total_time="$seconds" -runs=2000000 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work/corpus" >"$work/log" 2>&1
status=$?
grep -E '^#[0-9]+ +(INITED|DONE)|^Done|^==[0-9]+==|SUMMARY|^stat::(number_of_executed_units|new_units_added|slowest_unit_time_sec|peak_rss_mb)|artifact|ERROR' "$work/log" | head -40
echo "corpus after the run: $(ls "$work/corpus" | wc -l) inputs; fuzzer status $status"
exit "$status"
