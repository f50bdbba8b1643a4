# Sourced by the PDF benchmark scripts once they have set `root` (the
# repository) and `tmp` (their scratch folder, where the rounds are kept in
# "rounds", a line of figures each): what both measure and print alike.

# The machine's 1-minute load.
load() { cut -d' ' -f1 /proc/loadavg; }

# Both sides are started and timed by the same program (wall and CPU).
timed() { python3 "$root/bench/tools/timed-runs" "$@"; }

# The CPUs the run is given, for its label.
cpus_label() {
  if [ -n "${BENCH_CPUS:-}" ]; then
    n=$(nproc)
    [ "$n" -eq 1 ] && n="one core" || n="$n cores"
    echo "CPUs $BENCH_CPUS ($n; one taskset for the whole run)"
  else
    echo "all $(nproc) CPUs (no taskset)"
  fi
}

# The median and range of column $1 of the rounds.
summary() {
  cut -d' ' -f"$1" "$tmp/rounds" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
          printf "median %.3f (%.3f to %.3f)", m, v[1], v[NR] }'
}
