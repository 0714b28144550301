#!/bin/bash
# Times MOORING /NS and BALLAST /NS (one type-2 packet in WORK/ into a REP
# message file, or into MESSAGES.DAT, CONTROL.DAT and the indexes) against
# a real tosser (crashmail) tossing the same packet into *.msg areas and
# against `cp` of the packet, in the same runs.
#
#   bench/packets.sh [BUILD_DIR]        (default: build)
#
# Builds nothing: BUILD_DIR must hold bin/mooring, bin/ballast and
# bench/bench_generate. Environment as bench/run.sh: BENCH_SIZES ("2000
# 20000"), BENCH_CONFERENCES (20), BENCH_RUNS (5), BENCH_RESULTS (default
# bench/results.md; "-" writes none; the section is always added to it),
# TMPDIR.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
sizes=${BENCH_SIZES:-"2000 20000"}
conferences=${BENCH_CONFERENCES:-20}
runs=${BENCH_RUNS:-5}
results=${BENCH_RESULTS:-$root/bench/results.md}

generator=$build/bench/bench_generate
mooring=$build/bin/mooring
ballast=$build/bin/ballast
crashmail=/usr/bin/crashmail
timer=/usr/bin/time
for tool in "$generator" "$mooring" "$ballast" "$crashmail" "$timer"; do
  if [[ ! -x $tool ]]; then
    echo "packets.sh: $tool is missing (build the targets bench_generate mooring ballast;" \
         "apt-get install crashmail time)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/carrack-packets-XXXXXX")
trap 'rm -rf "$work"' EXIT
live='' pristine='' messages=''

fail() {
  echo "packets.sh: $*" >&2
  exit 1
}

fresh() {
  rm -rf "${live:?}/$1"
  cp -a "$pristine/$1" "$live/$1"
  sync
}

timed() {
  local dir=$1
  shift
  local start end
  start=$EPOCHREALTIME
  if ! (cd "$dir" && "$timer" -f '%U %S %M' -o "$work/time.out" "$@" >"$work/out.txt" 2>&1); then
    cat "$work/out.txt" >&2
    fail "$* failed in $dir"
  fi
  end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  read -r user system rss < <(tail -n 1 "$work/time.out")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}

# The same count in every log: each program handled every message.
totalIn() { awk -F': ' '/= Total messages processed: / { n += $NF } END { print n + 0 }' "$1"; }

runCrashmail() {
  fresh crashmail
  timed "$live/crashmail" "$crashmail" SETTINGS "$live/crashmail/crashmail.prefs" TOSS
  local stored
  stored=$(find "$live/crashmail" -name '*.msg' ! -name 1.msg | wc -l)
  [[ $stored -eq $messages ]] || fail "crashmail stored $stored messages, not $messages"
}

runCp() {
  fresh mooring
  timed "$live/mooring" cp WORK/0000beef.pkt WORK/copy.pkt
}

runMooring() {
  fresh mooring
  timed "$live/mooring" "$mooring" BENCH /NS
  [[ $(totalIn "$live/mooring/CARRACK.LOG") -eq $messages ]] ||
    fail "mooring did not convert $messages messages: $(tail -n 3 "$live/mooring/CARRACK.LOG")"
  [[ -s $live/mooring/WORK/BENCH.MSG && ! -e $live/mooring/WORK/0000beef.pkt ]] ||
    fail "mooring left no REP message file, or the packet"
}

runBallast() {
  fresh ballast
  timed "$live/ballast" "$ballast" BENCH /NS
  [[ $(totalIn "$live/ballast/CARRACK.LOG") -eq $messages ]] ||
    fail "ballast did not convert $messages messages: $(tail -n 3 "$live/ballast/CARRACK.LOG")"
  [[ -s $live/ballast/WORK/MESSAGES.DAT && -s $live/ballast/WORK/CONTROL.DAT ]] ||
    fail "ballast left no MESSAGES.DAT or CONTROL.DAT"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "MISSED") }'; }

programs="cp crashmail mooring ballast"
declare -A medianSeconds medianCpu maxRss allSeconds allRss

for size in $sizes; do
  messages=$size
  live=$work/$size
  pristine=$work/$size.pristine
  echo "== $messages packed messages over $conferences areas"
  "$generator" "$messages" "$conferences" "$live"
  cp -a "$live" "$pristine"
  echo "   packet: $(stat -c %s "$pristine/mooring/WORK/0000beef.pkt") bytes"
  for p in $programs; do
    case $p in cp) runCp ;; crashmail) runCrashmail ;; mooring) runMooring ;; ballast) runBallast ;; esac
  done
  declare -A secs=() cpus=() rsss=()
  for ((r = 1; r <= runs; ++r)); do
    line="   run $r:"
    for p in $programs; do
      case $p in cp) runCp ;; crashmail) runCrashmail ;; mooring) runMooring ;; ballast) runBallast ;; esac
      secs[$p]+=" $seconds"
      cpus[$p]+=" $cpu"
      rsss[$p]+=" $rss"
      line+=" $p ${seconds}s ${rss}KB"
    done
    echo "$line"
  done
  for p in $programs; do
    # shellcheck disable=SC2086
    medianSeconds[$size,$p]=$(median ${secs[$p]})
    # shellcheck disable=SC2086
    medianCpu[$size,$p]=$(median ${cpus[$p]})
    # shellcheck disable=SC2086
    maxRss[$size,$p]=$(printf '%s\n' ${rsss[$p]} | sort -n | tail -n 1)
    allSeconds[$size,$p]=${secs[$p]# }
    allRss[$size,$p]=${rsss[$p]# }
  done
  rm -rf "$live" "$pristine"
done

out=""
out+="MOORING /NS and BALLAST /NS on one packet, against crashmail tossing it and cp of it."
out+=" Wall-clock seconds, median of $runs runs (CPU seconds in brackets):"$'\n\n'
out+="| messages | cp | crashmail | MOORING | BALLAST | MOORING/crashmail | BALLAST/crashmail | MOORING/cp | BALLAST/cp |"$'\n'
out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  row="| $size"
  for p in $programs; do row+=" | ${medianSeconds[$size,$p]} (${medianCpu[$size,$p]})"; done
  c=${medianSeconds[$size,cp]} t=${medianSeconds[$size,crashmail]}
  m=${medianSeconds[$size,mooring]} b=${medianSeconds[$size,ballast]}
  row+=" | $(ratio "$m" "$t") | $(ratio "$b" "$t") | $(ratio "$m" "$c") | $(ratio "$b" "$c") |"
  out+="$row"$'\n'
done
out+=$'\n'"Peak resident memory (KB, highest of the $runs runs):"$'\n\n'
out+="| messages | cp | crashmail | MOORING | BALLAST |"$'\n'
out+="|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  row="| $size"
  for p in $programs; do row+=" | ${maxRss[$size,$p]}"; done
  out+="$row |"$'\n'
done
out+=$'\n'"Targets:"$'\n\n'
for size in $sizes; do
  c=${medianSeconds[$size,cp]} t=${medianSeconds[$size,crashmail]}
  m=${medianSeconds[$size,mooring]} b=${medianSeconds[$size,ballast]}
  out+="- $size messages: MOORING/crashmail $(ratio "$m" "$t") < 1.0 $(verdict "$(ratio "$m" "$t")" 0.999);"
  out+=" BALLAST/crashmail $(ratio "$b" "$t") < 1.0 $(verdict "$(ratio "$b" "$t")" 0.999);"
  out+=" MOORING/cp $(ratio "$m" "$c") <= 2.0 $(verdict "$(ratio "$m" "$c")" 2.0);"
  out+=" BALLAST/cp $(ratio "$b" "$c") <= 2.0 $(verdict "$(ratio "$b" "$c")" 2.0);"
  out+=" RSS MOORING ${maxRss[$size,mooring]} KB, BALLAST ${maxRss[$size,ballast]} KB < 8192 KB"
  out+=" $(verdict "$(( ${maxRss[$size,mooring]} > ${maxRss[$size,ballast]} ? ${maxRss[$size,mooring]} : ${maxRss[$size,ballast]} ))" 8191)"$'\n'
done
out+=$'\n'"Every run (seconds; peak KB):"$'\n\n'
for size in $sizes; do
  for p in $programs; do out+="- $size $p: ${allSeconds[$size,$p]}; ${allRss[$size,$p]}"$'\n'; done
done

echo
printf '%s' "$out"
if [[ $results != - ]]; then
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  {
    echo
    echo "## Packets: MOORING and BALLAST, $(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit"
    echo
    echo "- Machine: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $(nproc) cores," \
         "load average $(cut -d' ' -f1-3 /proc/loadavg) at the end (shared with other work)"
    echo "- Data: $conferences areas, bodies of 1 to 8 KB, one packet as the tosser gets it," \
         "$runs timed runs per program and size after one untimed run, each on a fresh copy"
    echo
    printf '%s' "$out"
  } >>"$results"
  echo
  echo "written to $results"
fi
