#!/bin/sh
# Whole-process time of stubwright against /bin/true: 200 runs of each,
# alternating, on a typical header line; the medians and their ratio (the
# goal is at most 1.1). leafpress on a two-line file is timed in the same
# rounds. Then stubwright on 1 MB adversarial lines.
# Usage: bench/stubwright/process_time.sh [path/to/stubwright [path/to/leafpress]]
# Needs python3 and hyperfine.
set -eu
binary=${1:-build/stubwright/stubwright}
leafpress=${2:-$(dirname "$binary")/../leafpress/leafpress}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf "impl<'a> Add<MyValue<'a>> for MyOtherValue<'a> {\n" >"$work/typical"
printf '/// Docs.\nfn f() {}\n' >"$work/typical.rs"

# The programs are timed as installed copies: a file just written by the
# linker sits in the page cache in small pieces, and mapping it at each start
# costs about 0.1 ms more than mapping a copy (cmake --install copies).
cp "$binary" "$work/stubwright"
cp "$leafpress" "$work/leafpress"

# Each run is spawned directly (no shell), its input a file, its output
# /dev/null, timed from spawn to exit. Rounds alternate which program goes
# first, so that drift in the machine's load falls on both alike.
python3 - "$work" /bin/true "$work/stubwright" "$work/leafpress" <<'PY'
import os, statistics, sys, time
work, programs = sys.argv[1], sys.argv[2:]
inputs = {programs[0]: "typical", programs[1]: "typical", programs[2]: "typical.rs"}
def run(program):
    stdin = os.open(os.path.join(work, inputs[program]), os.O_RDONLY)
    stdout = os.open(os.devnull, os.O_WRONLY)
    start = time.perf_counter_ns()
    pid = os.posix_spawn(program, [program], {}, file_actions=[
        (os.POSIX_SPAWN_DUP2, stdin, 0), (os.POSIX_SPAWN_DUP2, stdout, 1)])
    _, status = os.waitpid(pid, 0)
    elapsed = time.perf_counter_ns() - start
    os.close(stdin)
    os.close(stdout)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{program} failed")
    return elapsed
for _ in range(20):  # warm-up
    for program in programs:
        run(program)
times = {program: [] for program in programs}
for i in range(200):
    for program in programs if i % 2 == 0 else programs[::-1]:
        times[program].append(run(program))
true = statistics.median(times[programs[0]])
for program in programs:
    median = statistics.median(times[program])
    print(f"{os.path.basename(program):<11} median of 200 runs {median / 1e6:6.3f} ms"
          f"  {median / true:5.2f} x /bin/true")
PY

# head, the unit repeated to about 1 MB, tail
line() {
  awk -v head="$2" -v unit="$3" -v tail="$4" 'BEGIN {
    n = int((1048576 - length(head) - length(tail)) / length(unit))
    s = head; for (i = 0; i < n; i++) s = s unit; print s tail
  }' >"$work/$1"
}
line rejected_at_end "impl<" "> A<> for B<" "!"
line accepted_many_ends "impl<" "> A<> for B<" "> for C<D> {"
line closing_brackets "impl<T> A<" ">" " for B<x> {"
line across_for "impl<T> A<" "> for B<" "> for C<D> {"

for name in rejected_at_end accepted_many_ends closing_brackets across_for; do
  hyperfine -i --warmup 3 --min-runs 20 "$binary < $work/$name >/dev/null"
done
