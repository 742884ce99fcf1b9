# shellcheck shell=bash
# Sourced by the benchmark scripts: BENCH_CPUS holds the CPUs this process
# may use (its affinity list, say 0-3,8,10-11), one per element, so that
# every process a benchmark starts is pinned to one of those, one process
# per CPU where there are enough: run the whole benchmark under
# `taskset -c LIST` to give it CPUs that nothing else uses.
mapfile -t BENCH_CPUS < <(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status |
  tr ',' '\n' | awk -F- '{ for (cpu = $1; cpu <= (NF > 1 ? $2 : $1); cpu++) print cpu }')

# bench_cpu N: the Nth allowed CPU, counted from 0, or the last one when
# there are fewer.
bench_cpu() {
  local n=$1
  if [ "$n" -ge "${#BENCH_CPUS[@]}" ]; then n=$((${#BENCH_CPUS[@]} - 1)); fi
  echo "${BENCH_CPUS[$n]}"
}
