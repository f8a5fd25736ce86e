#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for SECONDS (default 60) on a copy
# of its committed seed corpus, one after another. Prints, per target, the executions,
# the coverage (libFuzzer's cov and ft) and any crash with the file that holds its input.
# Exits non-zero when a target crashed or broke one of its properties.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]      e.g. scripts/fuzz.sh 20 preview_fuzz
#   FUZZ_RUNS=10000000 scripts/fuzz.sh 1800    stop at that many executions if sooner
#   FUZZ_KEEP=DIR                              keep corpora, logs and crash inputs in DIR
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(config_reply_fuzz cfg_decode_fuzz preview_fuzz rom_slip_fuzz telnet_decode_fuzz settings_file_fuzz
                               site_file_fuzz)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target "${targets[@]}" >/dev/null

work="${FUZZ_KEEP:-$(mktemp -d /tmp/vantrel-fuzz-XXXXXX)}"
mkdir -p "$work"
runs_option=()
[ -n "${FUZZ_RUNS:-}" ] && runs_option=(-runs="$FUZZ_RUNS")

failed=0
printf '%-20s %12s %8s %8s %8s  %s\n' target executions seconds cov ft result
for t in "${targets[@]}"; do
  corpus_name="${t%_fuzz}"
  corpus="$work/$corpus_name-corpus"
  artifacts="$work/$corpus_name-artifacts"
  log="$work/$t.log"
  mkdir -p "$corpus" "$artifacts"
  cp -n fuzz/corpus/"$corpus_name"/* "$corpus"/
  start=$(date +%s)
  set +e
  build/fuzz/fuzz/"$t" "$corpus" -max_total_time="$seconds" "${runs_option[@]}" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" >"$log" 2>&1
  rc=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ -z "$execs" ]; then
    # A crash ends the run before the final statistics: take the last progress line.
    execs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  crash=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    result=clean
  else
    failed=1
    result="CRASH ${crash:-(no input written, see $log)}"
  fi
  printf '%-20s %12s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "$elapsed" "${cov:-?}" "${ft:-?}" "$result"
  if [ $rc -ne 0 ]; then
    grep -E 'ERROR: |property broken|SUMMARY' "$log" | head -5 | sed 's/^/    /'
  fi
done
echo "logs and corpora: $work"
exit $failed
