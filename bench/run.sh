#!/bin/bash
# Times DRYDOCK /NS (QWK into *.MSG areas) and LANYARD /NS (*.MSG areas into a
# REP message file) against two baselines on the same messages: `split` of
# the same text bytes into as many files, and a real tosser (crashmail)
# tossing the same messages from a type-2 packet into *.MSG areas; and
# GALLEON /NS (the unpacked QWK packet into a REP message file) against `cp`
# of the same MESSAGES.DAT; and, on bodies of 1 to 64 KB (BENCH_LONGEST),
# CORSAIR /NS and TRAWLER /NS (the unpacked QWK packet and REP message file
# into a bundle, packed by a command that only creates it) against `cp` of
# the same MESSAGES.DAT and the tosser's SCAN of as many local messages into
# a packet.
#
#   bench/run.sh [BUILD_DIR]        (default: build)
#
# Builds nothing: BUILD_DIR must hold bin/drydock, bin/lanyard and
# bench/bench_generate. Environment: BENCH_SIZES (default "2000 20000"),
# BENCH_CONFERENCES (20), BENCH_RUNS (5), BENCH_RESULTS (the results file,
# default bench/results.md; "-" writes none), BENCH_APPEND (1: add to the
# results file instead of starting it afresh), BENCH_BEFORE (the build
# directory of an earlier commit: its DRYDOCK, LANYARD, GALLEON, CORSAIR and
# TRAWLER are timed in the same runs, on the same data, and what the change
# costs is shown against a tenth), TMPDIR
# (where the data go: its file system is part of what is measured).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
sizes=${BENCH_SIZES:-"2000 20000"}
conferences=${BENCH_CONFERENCES:-20}
runs=${BENCH_RUNS:-5}
results=${BENCH_RESULTS:-$root/bench/results.md}

generator=$build/bench/bench_generate
drydock=$build/bin/drydock
lanyard=$build/bin/lanyard
galleon=$build/bin/galleon
corsair=$build/bin/corsair
trawler=$build/bin/trawler
longest=${BENCH_LONGEST:-65536}
before=${BENCH_BEFORE:-}
if [[ -n $before ]]; then
  [[ $before = /* ]] || before=$root/$before
  for tool in "$before/bin/drydock" "$before/bin/lanyard" "$before/bin/galleon" "$before/bin/corsair" \
    "$before/bin/trawler"; do
    [[ -x $tool ]] || { echo "run.sh: $tool is missing" >&2; exit 2; }
  done
fi
crashmail=/usr/bin/crashmail
timer=/usr/bin/time
for tool in "$generator" "$drydock" "$lanyard" "$galleon" "$corsair" "$trawler" "$crashmail" "$timer" "$(command -v split)"; do
  if [[ ! -x $tool ]]; then
    echo "run.sh: $tool is missing (build the targets bench_generate drydock lanyard;" \
         "apt-get install crashmail time)" >&2
    exit 2
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/carrack-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The data of one size: $live is where the programs run (the tosser's
# configuration names it), $pristine the untouched copy every run starts from.
live='' pristine='' messages=''

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# Puts a fresh copy of one part of the data in place and writes everything
# out, so that no run pays for the writeback of the one before.
fresh() {
  rm -rf "${live:?}/$1"
  cp -a "$pristine/$1" "$live/$1"
  sync
}

# Counts the *.msg files under a directory.
countMessages() { find "$1" -name '*.msg' ! -name 1.msg | wc -l; }

# One timed command in $1 (a directory); the rest is the command. Sets
# `seconds` (wall clock), `cpu` (user + system) and `rss` (peak KB).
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

runSplit() {
  fresh split
  mkdir "$live/split/out"
  timed "$live/split/out" split -a 6 -n "$messages" ../bodies x
  local files
  files=$(find "$live/split/out" -type f | wc -l)
  [[ $files -eq $messages ]] || fail "split made $files files, not $messages"
}

runCrashmail() {
  fresh crashmail
  timed "$live/crashmail" "$crashmail" SETTINGS "$live/crashmail/crashmail.prefs" TOSS
  local stored
  stored=$(countMessages "$live/crashmail")
  [[ $stored -eq $messages ]] || fail "crashmail stored $stored messages, not $messages"
}

runDrydock() {
  fresh drydock
  timed "$live/drydock" "${1:-$drydock}" BENCH /NS
  grep -q "= Total messages processed: $messages" "$live/drydock/CARRACK.LOG" ||
    fail "drydock did not import $messages messages: $(tail -n 3 "$live/drydock/CARRACK.LOG")"
}

runLanyard() {
  fresh lanyard
  timed "$live/lanyard" "${1:-$lanyard}" BENCH /NS
  grep -q "= Total messages processed: $messages" "$live/lanyard/CARRACK.LOG" ||
    fail "lanyard did not export $messages messages: $(tail -n 3 "$live/lanyard/CARRACK.LOG")"
  [[ -s $live/lanyard/WORK/BENCH.MSG ]] || fail "lanyard left no REP message file"
}

runGalleon() {
  fresh galleon
  timed "$live/galleon" "${1:-$galleon}" BENCH /IN /NS
  grep -q "= Total messages converted: $messages" "$live/galleon/CARRACK.LOG" ||
    fail "galleon did not convert $messages messages: $(tail -n 3 "$live/galleon/CARRACK.LOG")"
}

runCp() {
  fresh galleon
  timed "$live/galleon" cp WORK/MESSAGES.DAT WORK/COPY.DAT
}

# The bundling converters work on the data with long bodies, in $long.
runBundler() {
  local name=$1 program=$2
  freshLong "$name"
  timed "$long/$name" "$program" BENCH /NS
  grep -q "= Total messages processed: $messages" "$long/$name/CARRACK.LOG" ||
    fail "$name did not bundle $messages messages: $(tail -n 3 "$long/$name/CARRACK.LOG")"
  [[ -n $(ls "$long/$name/INBOUND") ]] || fail "$name made no bundle"
}

runCpLong() {
  freshLong corsair
  timed "$long/corsair" cp WORK/MESSAGES.DAT WORK/COPY.DAT
}

runScan() {
  freshLong scan
  timed "$long/scan" "$crashmail" SETTINGS "$long/scan/crashmail.prefs" SCAN
  local size
  size=$(cat "$long/scan/outbound/"*.pkt | wc -c)
  ((size > messages * 1024)) || fail "crashmail SCAN packed $size bytes, too few for $messages messages"
}

freshLong() {
  rm -rf "${long:?}/$1"
  cp -a "$longPristine/$1" "$long/$1"
  sync
}

runOne() {
  case $1 in
    split) runSplit ;; crashmail) runCrashmail ;; drydock) runDrydock ;; lanyard) runLanyard ;;
    cp) runCp ;; galleon) runGalleon ;;
    drydock-before) runDrydock "$before/bin/drydock" ;; lanyard-before) runLanyard "$before/bin/lanyard" ;;
    galleon-before) runGalleon "$before/bin/galleon" ;;
    corsair-before) runBundler corsair "$before/bin/corsair" ;; trawler-before) runBundler trawler "$before/bin/trawler" ;;
    cp-long) runCpLong ;; scan) runScan ;;
    corsair) runBundler corsair "$corsair" ;; trawler) runBundler trawler "$trawler" ;;
  esac
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "MISSED") }'; }

programs="split crashmail drydock lanyard cp galleon"
[[ -n $before ]] && programs+=" drydock-before lanyard-before galleon-before"
programs+=" cp-long scan corsair trawler"
[[ -n $before ]] && programs+=" corsair-before trawler-before"
declare -A medianSeconds medianCpu maxRss allSeconds allRss

for size in $sizes; do
  messages=$size
  live=$work/$size
  pristine=$work/$size.pristine
  echo "== $messages messages over $conferences conferences"
  "$generator" "$messages" "$conferences" "$live"
  cp -a "$live" "$pristine"
  # LANYARD exports what the tosser stores: its areas are the tosser's
  # areas after one toss of the packet.
  runCrashmail
  rm -rf "$pristine/lanyard/AREAS"
  mkdir "$pristine/lanyard/AREAS"
  cp -a "$live/crashmail/"bench[0-9][0-9] "$pristine/lanyard/AREAS/"
  echo "   data: $(du -sh "$pristine" | cut -f1), text bytes $(stat -c %s "$pristine/split/bodies")"
  long=$work/$size.long
  longPristine=$work/$size.long.pristine
  "$generator" "$messages" "$conferences" "$long" 1993 "$longest"
  cp -a "$long" "$longPristine"
  echo "   long bodies: $(du -sh "$longPristine/corsair" | cut -f1) of MESSAGES.DAT and indexes"

  # One untimed run of each warms the programs and the caches alike.
  for p in $programs; do runOne "$p"; done

  declare -A secs=() cpus=() rsss=()
  for ((r = 1; r <= runs; ++r)); do
    line="   run $r:"
    for p in $programs; do
      runOne "$p"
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
  rm -rf "$live" "$pristine" "$long" "$longPristine"
done

# The tables.
out=""
out+="Wall-clock seconds, median of $runs runs (CPU seconds, user + system, in brackets):"$'\n\n'
out+="| messages | split | crashmail | DRYDOCK | LANYARD | DRYDOCK/split | DRYDOCK/crashmail | LANYARD/split | crashmail/split |"$'\n'
out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  row="| $size"
  for p in split crashmail drydock lanyard; do row+=" | ${medianSeconds[$size,$p]} (${medianCpu[$size,$p]})"; done
  s=${medianSeconds[$size,split]} c=${medianSeconds[$size,crashmail]}
  d=${medianSeconds[$size,drydock]} l=${medianSeconds[$size,lanyard]}
  row+=" | $(ratio "$d" "$s") | $(ratio "$d" "$c") | $(ratio "$l" "$s") | $(ratio "$c" "$s") |"
  out+="$row"$'\n'
done
out+=$'\n'"Peak resident memory (KB, highest of the $runs runs):"$'\n\n'
out+="| messages | split | crashmail | DRYDOCK | LANYARD |"$'\n'
out+="|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  row="| $size"
  for p in split crashmail drydock lanyard; do row+=" | ${maxRss[$size,$p]}"; done
  out+="$row |"$'\n'
done
out+=$'\n'"Targets:"$'\n\n'
for size in $sizes; do
  s=${medianSeconds[$size,split]} c=${medianSeconds[$size,crashmail]}
  d=${medianSeconds[$size,drydock]} l=${medianSeconds[$size,lanyard]}
  out+="- $size messages: DRYDOCK/split $(ratio "$d" "$s") <= 1.2 $(verdict "$(ratio "$d" "$s")" 1.2);"
  out+=" DRYDOCK/crashmail $(ratio "$d" "$c") <= 1.0 $(verdict "$(ratio "$d" "$c")" 1.0);"
  out+=" LANYARD/split $(ratio "$l" "$s") <= 1.5 $(verdict "$(ratio "$l" "$s")" 1.5);"
  out+=" RSS DRYDOCK ${maxRss[$size,drydock]} KB, LANYARD ${maxRss[$size,lanyard]} KB < 8192 KB"
  out+=" $(verdict "$(( ${maxRss[$size,drydock]} > ${maxRss[$size,lanyard]} ? ${maxRss[$size,drydock]} : ${maxRss[$size,lanyard]} ))" 8191)"$'\n'
done
out+=$'\n'"GALLEON /NS against cp of the same MESSAGES.DAT (seconds, median; peak KB):"$'\n\n'
out+="| messages | cp | GALLEON | GALLEON/cp | GALLEON peak KB |"$'\n'
out+="|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  cpS=${medianSeconds[$size,cp]} g=${medianSeconds[$size,galleon]}
  out+="| $size | $cpS | $g | $(ratio "$g" "$cpS") | ${maxRss[$size,galleon]} |"$'\n'
done
out+=$'\n'
for size in $sizes; do
  cpS=${medianSeconds[$size,cp]} g=${medianSeconds[$size,galleon]}
  out+="- $size messages: GALLEON/cp $(ratio "$g" "$cpS") <= 2.0 $(verdict "$(ratio "$g" "$cpS")" 2.0);"
  out+=" RSS ${maxRss[$size,galleon]} KB < 8192 KB $(verdict "${maxRss[$size,galleon]}" 8191)"$'\n'
done
out+=$'\n'"CORSAIR /NS and TRAWLER /NS on bodies of 1 to $longest bytes, against cp of the same MESSAGES.DAT"
out+=" and crashmail SCAN of as many local *.MSG messages (seconds, median; peak KB):"$'\n\n'
out+="| messages | cp | crashmail SCAN | CORSAIR | TRAWLER | CORSAIR/cp | TRAWLER/cp | CORSAIR/SCAN | TRAWLER/SCAN | CORSAIR KB | TRAWLER KB |"$'\n'
out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
for size in $sizes; do
  cpS=${medianSeconds[$size,cp-long]} sc=${medianSeconds[$size,scan]}
  co=${medianSeconds[$size,corsair]} tr=${medianSeconds[$size,trawler]}
  out+="| $size | $cpS | $sc | $co | $tr | $(ratio "$co" "$cpS") | $(ratio "$tr" "$cpS") | $(ratio "$co" "$sc") | $(ratio "$tr" "$sc")"
  out+=" | ${maxRss[$size,corsair]} | ${maxRss[$size,trawler]} |"$'\n'
done
out+=$'\n'
for size in $sizes; do
  cpS=${medianSeconds[$size,cp-long]} sc=${medianSeconds[$size,scan]}
  co=${medianSeconds[$size,corsair]} tr=${medianSeconds[$size,trawler]}
  out+="- $size messages: CORSAIR/cp $(ratio "$co" "$cpS") <= 2.0 $(verdict "$(ratio "$co" "$cpS")" 2.0);"
  out+=" TRAWLER/cp $(ratio "$tr" "$cpS") <= 2.0 $(verdict "$(ratio "$tr" "$cpS")" 2.0);"
  out+=" CORSAIR/SCAN $(ratio "$co" "$sc") < 1.0 $(verdict "$(ratio "$co" "$sc")" 0.999);"
  out+=" TRAWLER/SCAN $(ratio "$tr" "$sc") < 1.0 $(verdict "$(ratio "$tr" "$sc")" 0.999);"
  out+=" RSS ${maxRss[$size,corsair]} and ${maxRss[$size,trawler]} KB < 8192 KB"
  out+=" $(verdict "$(( ${maxRss[$size,corsair]} > ${maxRss[$size,trawler]} ? ${maxRss[$size,corsair]} : ${maxRss[$size,trawler]} ))" 8191)"$'\n'
done
if [[ -n $before ]]; then
  beforeCommit=$(git -C "$before/.." rev-parse --short HEAD 2>/dev/null || echo unknown)
  out+=$'\n'"The change against the build in $before (commit $beforeCommit), timed in the same runs:"$'\n\n'
  out+="| messages | converter | before | now | ratio | at most 1.10 |"$'\n'
  out+="|---:|---|---:|---:|---:|---|"$'\n'
  for size in $sizes; do
    for p in drydock lanyard galleon corsair trawler; do
      pb=${medianSeconds[$size,$p-before]} pn=${medianSeconds[$size,$p]}
      out+="| $size | ${p^^} | $pb | $pn | $(ratio "$pn" "$pb") | $(verdict "$(ratio "$pn" "$pb")" 1.10) |"$'\n'
    done
  done
fi
out+=$'\n'"Every run (seconds; peak KB):"$'\n\n'
for size in $sizes; do
  for p in $programs; do
    out+="- $size $p: ${allSeconds[$size,$p]}; ${allRss[$size,$p]}"$'\n'
  done
done

echo
printf '%s' "$out"

if [[ $results != - ]]; then
  cpuModel=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  memory=$(awk '/^MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)
  fsType=$(df -T "$work" | awk 'NR == 2 { print $2 }')
  buildType=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
  commit=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
  if [[ ${BENCH_APPEND:-0} != 1 ]]; then
    {
      echo "# Benchmark results"
      echo
      echo "Written by bench/run.sh (see bench/README.md for what is measured and how)."
    } >"$results"
  fi
  {
    echo
    echo "## $(date -u '+%Y-%m-%d %H:%M UTC'), $fsType file system ($(dirname "$work"))"
    echo
    echo "- Machine: $cpuModel, $(nproc) cores, $memory memory, $(uname -sr)"
    echo "- Build: ${buildType:-RelWithDebInfo, the project default} ($("${compiler:-c++}" --version 2>/dev/null | head -n 1)), commit $commit"
    echo "- Tosser: $(dpkg-query -W -f '${Package} ${Version}' crashmail 2>/dev/null || echo crashmail)"
    echo "- Data: $conferences conferences, bodies of 1 to 8 KB (1 to $longest bytes for CORSAIR and TRAWLER), $runs timed runs per program and size"
    echo "  after one untimed run of each, every run on a fresh copy of its input (synced to disk first)"
    echo
    printf '%s' "$out"
  } >>"$results"
  echo
  echo "written to $results"
fi

# MOORING and BALLAST on packets: a script of their own, adding its section.
"$root/bench/packets.sh" "$build"
