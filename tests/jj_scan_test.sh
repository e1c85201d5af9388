#!/usr/bin/env bash
# tools/jj_scan: the merged table holds exactly the data lines of the single
# runs, a scan killed half way keeps its finished runs and its resumption runs
# only the others, a value the program refuses is reported and never merged,
# faulty answers templates are refused, close values keep their digits, and
# the remote options carry the runs there and back; SIGTERM stops a scan with
# all its runs, and a new scan leaves alone the runs still alive of a killed
# one and is refused while its GNU parallel lives. Exits 77 (skipped) when
# GNU parallel or matplotlib is missing.
#   tests/jj_scan_test.sh JJ_IVNORM
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
scan=$here/../tools/jj_scan
plot=$here/../tools/jj_plot
ivnorm=$(realpath "${1:?usage: jj_scan_test.sh JJ_IVNORM}")

if ! command -v parallel >/dev/null; then
  echo "SKIP: parallel is not installed"
  exit 77
fi
if ! /usr/bin/python3 -c 'import numpy, matplotlib' 2>/dev/null; then
  echo "SKIP: matplotlib is not installed"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/jj_scan_test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
passed=0
failed=0

pass() { passed=$((passed + 1)); }
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
check() {
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}

# A tiny IV run of the rf-driven junction, continuous from rest (so every run
# is reproducible): five currents, a few rf periods. {I1} is scanned.
cat >tiny.txt <<'EOF'
# IV of the rf-driven junction over I1
anything.dat
1.0
1.0
{I1}
0.1
0
12.6
6.3
0
1
0.25
1
1
0
EOF
# The same run over BetaC, which the program refuses to be 0.
sed -e 's/^{I1}$/1.2/' -e '0,/^1\.0$/s//{BetaC}/' tiny.txt >beta.txt

# The data lines of a direct run of jj_ivnorm with ANSWERS, each behind VALUE.
direct_lines() {
  local answers=$1 value=$2
  mkdir -p direct
  (cd direct && "$ivnorm" <"../$answers" >/dev/null 2>&1)
  grep -v '^#' "direct/runs/$value.dat" | sed "s/^/$value\t/"
}

# --- Two values: the merged table is the runs' data lines behind their value,
# in the order of the values; each answers file names runs/VALUE.dat first and
# holds the value in place of the placeholder.
"$scan" -d two "$ivnorm" tiny.txt 1.5 0.5 >out 2>err
status=$?
check "two-value scan succeeds: $(cat err)" test "$status" -eq 0
check "answers of 0.5: first answer runs/0.5.dat, then the template with 0.5 for {I1}" \
  cmp -s two/answers/0.5.txt <(grep -v '^#' tiny.txt | sed -e 's|anything.dat|runs/0.5.dat|' -e 's/{I1}/0.5/')
mkdir -p direct/runs
{ direct_lines two/answers/0.5.txt 0.5; direct_lines two/answers/1.5.txt 1.5; } >expected
check "merged data lines equal the direct runs" cmp -s <(grep -v '^#' two/scan.dat) expected
check "merged table has 10 data lines" test "$(grep -vc '^#' two/scan.dat)" -eq 10
check "merged header line" test "$(head -n1 two/scan.dat)" == "# jj_scan jj_ivnorm I1"
check "merged column titles" grep -qx '# I1-I0-V media-phi(0)-v(0)' two/scan.dat
check "jj_plot tells a scan table" test "$("$plot" --kind two/scan.dat)" == scan
check "map drawn" test -s two/scan.png
check "series: one row per value" test "$("$plot" --series two/scan.dat | cut -f1,2 | tr '\t\n' ':,')" == "I1 = 0.5:5,I1 = 1.5:5,"

# Processes working in the scan folder (GNU parallel, the jobs, the programs).
alive_in() {
  find /proc/[0-9]*/cwd -maxdepth 0 \( -lname "$scratch/$1" -o -lname "$scratch/$1/*" \) \
    -printf '%h\n' 2>/dev/null | sed 's|^/proc/||'
}

# --- Killed half way: a wrapper counts every run of the program and keeps
# each run alive a moment after the program has written its data file, so
# that the kill finds runs whose file is written but whose job is not done.
mkdir counting
cat >counting/jj_ivnorm <<EOF
#!/usr/bin/env bash
# The job runs the program in .work/VALUE.XXXXXX.
folder=\$(basename "\$PWD")
echo "start \${folder%.*}" >>"$scratch/executions"
"$ivnorm"
status=\$?
echo "written \${folder%.*}" >>"$scratch/executions"
sleep 0.4
echo "end \${folder%.*}" >>"$scratch/executions"
exit \$status
EOF
chmod +x counting/jj_ivnorm
setsid "$scan" -d killed -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >/dev/null 2>&1 &
leader=$!
# Values whose program has written its file but whose run has not ended.
under_way() { awk '$1 == "written" { run[$2] = 1 } $1 == "end" { delete run[$2] } END { for (v in run) print v }' executions 2>/dev/null; }
for _ in $(seq 400); do
  (($(find killed/runs -name '*.dat' 2>/dev/null | wc -l) >= 2)) && [[ -n $(under_way) ]] && break
  sleep 0.02
done
# (Quietly: the shell would report the kill.)
{
  kill -KILL -- -"$leader"
  wait "$leader"
} 2>/dev/null
unfinished=$(under_way)
finished=$(find killed/runs -name '*.dat' -printf '%f\n' | sed 's/\.dat$//' | sort)
count=$(grep -c . <<<"$finished")
check "the kill came half way ($count of 6 runs finished)" test "$count" -ge 2 -a "$count" -lt 6
check "the kill came while runs were under way" test -n "$unfinished"
# SIGKILL reaches neither GNU parallel's jobs (each in its own process group)
# nor their programs: the runs under way end on their own, and only a
# complete data file reaches runs/.
for _ in $(seq 250); do
  [[ -z $(alive_in killed) ]] && break
  sleep 0.02
done
complete=1
for file in killed/runs/*.dat; do
  [[ $(grep -vc '^#' "$file") -eq 5 ]] || complete=0
done
check "every data file among the runs is complete" test "$complete" -eq 1
check "nothing else among the runs" test -z "$(find killed/runs -mindepth 1 ! -name '*.dat')"
finished=$(find killed/runs -name '*.dat' -printf '%f\n' | sed 's/\.dat$//' | sort)
"$scan" -d killed -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >out 2>err
status=$?
check "resumed scan succeeds: $(cat err)" test "$status" -eq 0
once=1
for value in $finished; do
  [[ $(grep -cx -- "start $value" executions) -eq 1 ]] || once=0
done
check "no finished run was computed again: $(grep start executions | sort | uniq -c | tr '\n' ' ')" test "$once" -eq 1
check "every value ran to the end" test "$(grep '^end' executions | sort -u | wc -l)" -eq 6
check "resumed table has all 30 data lines" test "$(grep -vc '^#' killed/scan.dat)" -eq 30
: >executions
"$scan" -d killed -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >/dev/null 2>&1
check "a finished scan runs nothing again" test ! -s executions
check "job log: one entry per value" test "$(tail -n +2 killed/joblog | wc -l)" -eq 6

# --- SIGTERM to the scan alone (as kill sends it): GNU parallel and every run
# stop with it, none is left behind; the same command then resumes.
: >executions
"$scan" -d term -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >/dev/null 2>term.err &
leader=$!
for _ in $(seq 400); do
  [[ -n $(under_way) ]] && break
  sleep 0.02
done
kill -TERM "$leader"
wait "$leader"
status=$?
check "the scan stopped by SIGTERM exits with status 143 (got $status)" test "$status" -eq 143
check "it says how to resume" grep -q 'interrupted; the finished runs are kept in term/runs' term.err
for _ in $(seq 100); do
  [[ -z $(alive_in term) ]] && break
  sleep 0.02
done
check "no process of the scan is left: $(alive_in term)" test -z "$(alive_in term)"
lines=$(wc -l <executions)
sleep 0.5
check "no run went on after the scan stopped" test "$(wc -l <executions)" -eq "$lines"
finished=$(find term/runs -name '*.dat' -printf '%f\n' | sed 's/\.dat$//' | sort)
check "the stop came before the end" test "$(grep -c . <<<"$finished")" -lt 6
"$scan" -d term -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >out 2>err
status=$?
check "scan resumed after SIGTERM succeeds: $(cat err)" test "$status" -eq 0
check "resumed table has all 30 data lines" test "$(grep -vc '^#' term/scan.dat)" -eq 30
check "nothing left of the stopped runs" test -z "$(ls -A term/.work)"

# --- A run still alive in the folder (its scan was killed with SIGKILL): a new
# scan there is refused and leaves the run's folder alone.
live=term/.work/0.5.alive
mkdir -p "$live"
echo partial >"$live/runs.dat"
(exec 8<"$live" && flock 8 && exec sleep 20) &
holder=$!
for _ in $(seq 100); do
  flock -n "$live" true 2>/dev/null || break
  sleep 0.02
done
"$scan" -d term -j 2 counting/jj_ivnorm tiny.txt 0:0.25:1.25 >out 2>err
status=$?
check "a scan beside a live run is refused (status $status)" test "$status" -ne 0
check "the refusal names the live run: $(cat err)" grep -q 'still running (0.5)' err
check "the live run's files are untouched" test "$(cat "$live/runs.dat")" == partial
kill "$holder"
wait "$holder" 2>/dev/null

# --- A scan killed with SIGKILL alone: its GNU parallel goes on, here waiting
# between runs (--delay), with no run alive. It holds the folder's lock as long
# as it lives: a second scan there is refused, and no value runs twice.
: >executions
"$scan" -d orphan -j 1 -P --delay=3 counting/jj_ivnorm tiny.txt 0.5 1 >/dev/null 2>&1 &
leader=$!
for _ in $(seq 400); do
  [[ -n $(find orphan/runs -name '*.dat' 2>/dev/null) && -z $(ls -A orphan/.work 2>/dev/null) ]] && break
  sleep 0.02
done
{
  kill -KILL "$leader"
  wait "$leader"
} 2>/dev/null
check "the kill came between the runs" test "$(grep -c '^end' executions)" -eq 1
"$scan" -d orphan -j 1 counting/jj_ivnorm tiny.txt 0.5 1 >out 2>err
status=$?
check "a scan beside a killed scan's GNU parallel is refused (status $status)" test "$status" -ne 0
check "the refusal says a scan is running there: $(cat err)" grep -q 'another jj_scan is running there' err
for _ in $(seq 400); do
  [[ -z $(alive_in orphan) ]] && break
  sleep 0.02
done
check "the killed scan's GNU parallel ran the rest" test "$(grep -c '^end' executions)" -eq 2
check "no value ran twice: $(sort executions | uniq -c | tr '\n' ' ')" test "$(grep '^start' executions | sort | uniq -d)" == ""

# --- A refused value (BetaC = 0): reported with its answers file and the
# program's error, listed as missing, and no data line of it merged.
"$scan" -d refused "$ivnorm" beta.txt 0 1 >out 2>err
status=$?
check "scan with a refused value exits with status 1 (got $status)" test "$status" -eq 1
check "failure names the answers file: $(cat err)" grep -q 'answers: answers/0.txt' err
check "failure quotes the program's error" grep -q 'rifiutata: un BetaC positivo e finito' err
check "no data file of the refused value" test ! -e refused/runs/0.dat
check "table lists the missing value" grep -q '^# Missing BetaC = 0: failed, exit status 1: jj_ivnorm: risposta "0" a "BetaC ?" rifiutata' refused/scan.dat
check "no data line of the refused value" test -z "$(grep -v '^#' refused/scan.dat | awk '$1 == 0')"
check "the accepted value is merged" test "$(grep -v '^#' refused/scan.dat | awk '$1 == 1' | wc -l)" -eq 5
check "the map shows the missing row" grep -q $'BetaC = 0 missing\t0' <("$plot" --series refused/scan.dat)

# --- A scan whose runs will not fit: once its first run has finished, a warning
# with the estimate (a df stand-in reports 2 kB free).
mkdir -p small_disk
printf '#!/usr/bin/env bash\necho "Filesystem 1024-blocks Used Available Capacity Mounted on"\necho "fake 100 98 2 98%% /"\n' >small_disk/df
chmod +x small_disk/df
PATH="$scratch/small_disk:$PATH" "$scan" -d space -j 1 "$ivnorm" tiny.txt 0.5 1 1.5 >/dev/null 2>err
check "a warning estimates the space of the runs: $(cat err)" \
  grep -qE '^jj_scan: warning: runs/(0.5|1|1.5).dat holds [0-9.]+ (bytes|kB): the 3 runs of this scan need about [0-9.]+ kB, and space has 2.0 kB free' err
"$scan" -d space_enough -j 1 "$ivnorm" tiny.txt 0.5 1 >/dev/null 2>err
check "no warning where they fit: $(cat err)" test ! -s err

# --- A program killed by a signal: the table says so, as the job's report does.
mkdir -p killer
printf '#!/usr/bin/env bash\nkill -KILL $$\n' >killer/jj_ivnorm
chmod +x killer/jj_ivnorm
"$scan" -d killed_by_signal killer/jj_ivnorm tiny.txt 0.5 >/dev/null 2>err
check "the job reports the signal: $(cat err)" grep -q 'failed (killed by signal 9)' err
check "the table reports the signal" grep -qx '# Missing I1 = 0.5: failed, killed by signal 9' killed_by_signal/scan.dat

# --- Close values keep their digits: as many as tell them apart, each within a
# millionth of a step of FIRST + i*STEP, and 0 where rounding leaves a trace.
"$scan" --prepare -d close "$ivnorm" tiny.txt 100000:0.00001:100000.0001 -0.3:0.1:0.3 >/dev/null 2>err
check "11 close values and 7 small ones prepared: $(cat err)" test "$(wc -l <close/values)" -eq 18
check "each with its own digits" test "$(sed -n '8,9p;18p' close/values | tr '\n' ' ')" == "100000 100000.00001 100000.0001 "
check "zero as zero" test "$(sed -n 4p close/values)" == 0
check "the value is the answer" grep -qx 100000.00007 close/answers/100000.00007.txt

# --- Threads: every job of a scan gets its share of the cores in JJ_THREADS
# (one with the default of a job per core, all with one job at a time), and a
# JJ_THREADS the user set is kept.
mkdir -p stub
cat >stub/jj_ivnorm <<EOF
#!/usr/bin/env bash
echo "threads: \${JJ_THREADS-unset}" >&2
exec "$ivnorm"
EOF
chmod +x stub/jj_ivnorm
cores=$(nproc)
"$scan" -d threads_default stub/jj_ivnorm tiny.txt 0.5 >/dev/null 2>&1
check "one job per core: one thread each" grep -qx 'threads: 1' threads_default/logs/0.5.err
"$scan" -d threads_one_job -j 1 stub/jj_ivnorm tiny.txt 0.5 >/dev/null 2>&1
check "one job at a time: every core" grep -qx "threads: $cores" threads_one_job/logs/0.5.err
JJ_THREADS=3 "$scan" -d threads_set stub/jj_ivnorm tiny.txt 0.5 >/dev/null 2>&1
check "JJ_THREADS of the user kept" grep -qx 'threads: 3' threads_set/logs/0.5.err

# --- A Slurm array: the prepared folder runs nothing; task i runs the value
# on line i; --missing lists the other lines; the merge takes what is done.
"$scan" --prepare -d slurm "$ivnorm" tiny.txt 0:0.5:2 >/dev/null 2>err
check "prepared folder holds no run" test -z "$(ls slurm/runs)"
check "job array of 5 tasks" grep -qx '#SBATCH --array=1-5' slurm/slurm.sh
(cd slurm && SLURM_ARRAY_TASK_ID=2 bash slurm.sh && SLURM_ARRAY_TASK_ID=3 bash slurm.sh)
check "task 2 ran the value on line 2" test -f slurm/runs/0.5.dat
check "missing tasks listed as an array" test "$("$scan" --missing slurm)" == "1,4-5"
"$scan" --merge slurm >/dev/null 2>&1
check "merged the two finished tasks" test "$(grep -v '^#' slurm/scan.dat | cut -f1 | sort -u | tr '\n' ' ')" == "0.5 1 "

# --- Faulty templates and values are refused before anything runs.
printf 'a.dat\n{I1}\n{BetaC}\n' >two_placeholders.txt
printf '{out}\n1\n' >placeholder_first.txt
printf 'a.dat\n1\nx{I1}\n' >inside_word.txt
while IFS='|' read -r template values message; do
  # shellcheck disable=SC2086
  "$scan" -d refusal "$ivnorm" "$template" $values >/dev/null 2>err
  status=$?
  if ((status == 0)) || ! grep -qF -- "$message" err; then
    fail "$template $values: status $status, message '$(cat err)', expected '$message'"
  else
    pass
  fi
done <<'EOF'
two_placeholders.txt|1|several placeholders
placeholder_first.txt|1|the first answer is the output file
inside_word.txt|1|a placeholder is a whole answer
tiny.txt|1 x|x: not a number or a range
tiny.txt|2:-1:3|leads away from LAST
tiny.txt|1:1e-16:1.000000000000001|values closer than 17 significant digits tell apart
EOF
check "refused templates create no runs" test -z "$(ls refusal/runs 2>/dev/null)"
"$scan" -d two "$ivnorm" beta.txt 1 >/dev/null 2>err
check "a folder of other answers is refused" grep -q 'a scan of other answers' err

# --- Several machines: GNU parallel's own transfer, return and cleanup, with
# an ssh stand-in that runs the "remote" command in a home folder per host on
# this machine. Needs rsync, as GNU parallel's transfers do.
if command -v rsync >/dev/null; then
  cat >fake_ssh <<EOF
#!/usr/bin/env bash
while [[ \$1 == -* ]]; do shift; done
home=$scratch/hosts/\$1
shift
[[ \$1 == -- ]] && shift
# A login shell's environment, as sshd gives it: GNU parallel's remote side
# runs the command with \$SHELL.
mkdir -p "\$home" && cd "\$home" && exec env -i HOME="\$home" SHELL=/bin/bash PATH="\$PATH" bash -c "\$*"
EOF
  chmod +x fake_ssh
  "$scan" -d remote -S 1/alpha,1/beta -P --ssh="$scratch/fake_ssh" "$ivnorm" tiny.txt 0.5 1.5 >out 2>err
  status=$?
  check "remote scan succeeds: $(cat err)" test "$status" -eq 0
  check "remote table equals the local one" cmp -s <(grep -v '^#' remote/scan.dat) <(grep -v '^#' two/scan.dat)
  check "runs went to both machines" test "$(tail -n +2 remote/joblog | cut -f2 | sort -u | tr '\n' ' ')" == "alpha beta "
  check "remote work folders removed" test -z "$(find hosts -type f)"
else
  echo "(rsync is not installed: the remote case is not run)"
fi

echo "jj_scan: $passed passed, $failed failed"
((failed == 0))
