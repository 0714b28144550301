#!/bin/bash
# Times the converters on tens of thousands of messages against baselines
# doing the same amount of work on the same messages:
#
# - DRYDOCK /NS (QWK into *.MSG areas) and LANYARD /NS (*.MSG areas into a
#   REP message file) against `split` of the same text bytes into as many
#   files and a real tosser (crashmail) tossing the same messages from a
#   type-2 packet into *.MSG areas;
# - GALLEON /IN /NS (the unpacked QWK packet into a REP message file)
#   against `cp` of the same MESSAGES.DAT;
# - on bodies of 1 to 64 KB (BENCH_LONGEST), CORSAIR /NS and TRAWLER /NS
#   (the unpacked QWK packet and REP message file into a bundle, packed by a
#   command that only creates it) against `cp` of the same MESSAGES.DAT and
#   the tosser's SCAN of as many local messages into a packet;
# - MOORING /NS and BALLAST /NS (the tosser's packet in WORK/ into a REP
#   message file, or into MESSAGES.DAT, CONTROL.DAT and the indexes) against
#   the tosser's toss of the same packet and `cp` of it.
#
#   bench/run.sh [BUILD_DIR]        (default: build)
#
# Builds nothing: BUILD_DIR must hold bin/<converter> for every converter
# timed and bench/bench_generate. Environment (bench/README.md):
#   BENCH_ONLY         the converters to time (default all seven), e.g.
#                      "mooring ballast"; only their data and baselines are made
#   BENCH_SIZES        message counts (default "2000 20000")
#   BENCH_CONFERENCES  conferences (20)
#   BENCH_RUNS         timed rounds (5)
#   BENCH_LONGEST      longest body for CORSAIR and TRAWLER (65536)
#   BENCH_BEFORE       the build directory of an earlier commit: its
#                      converters are timed in the same rounds on the same data
#   BENCH_LIMIT        the highest now/before ratio that passes (1.10)
#   BENCH_TITLE        a line naming what the comparison measures
#   BENCH_DUPES        "full" (default): each home starts with the dupe base an
#                      earlier run of as many other messages left; "empty": none
#   BENCH_WRITEOUT     1: each run is timed until what it wrote is on disk
#                      (a sync of the data's file system after it)
#   BENCH_RESULTS      the results file (bench/results.md; "-": none)
#   BENCH_APPEND       1: add to the results file instead of starting it afresh
#   TMPDIR             where the data go (its file system is part of what is measured)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
[[ $build = /* ]] || build=$root/$build
sizes=${BENCH_SIZES:-"2000 20000"}
conferences=${BENCH_CONFERENCES:-20}
runs=${BENCH_RUNS:-5}
results=${BENCH_RESULTS:-$root/bench/results.md}
longest=${BENCH_LONGEST:-65536}
limit=${BENCH_LIMIT:-1.10}
title=${BENCH_TITLE:-}
dupes=${BENCH_DUPES:-full}
writeOut=${BENCH_WRITEOUT:-0}
allConverters="drydock lanyard galleon corsair trawler mooring ballast"
converters=${BENCH_ONLY:-$allConverters}

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

for c in $converters; do
  [[ " $allConverters " = *" $c "* ]] || { echo "run.sh: BENCH_ONLY: no converter $c (of: $allConverters)" >&2; exit 2; }
done
[[ $dupes = full || $dupes = empty ]] || { echo "run.sh: BENCH_DUPES is full or empty" >&2; exit 2; }
[[ $writeOut = 0 || $writeOut = 1 ]] || { echo "run.sh: BENCH_WRITEOUT is 0 or 1" >&2; exit 2; }
selected() { [[ " $converters " = *" $1 "* ]]; }
anySelected() {
  local c
  for c in "$@"; do selected "$c" && return 0; done
  return 1
}

generator=$build/bench/bench_generate
before=${BENCH_BEFORE:-}
if [[ -n $before ]]; then
  [[ $before = /* ]] || before=$root/$before
  for c in $converters; do
    [[ -x $before/bin/$c ]] || { echo "run.sh: $before/bin/$c is missing" >&2; exit 2; }
  done
fi
crashmail=/usr/bin/crashmail
timer=/usr/bin/time
for tool in "$generator" "$crashmail" "$timer" "$(command -v split)"; do
  if [[ ! -x $tool ]]; then
    echo "run.sh: $tool is missing (build the target bench_generate; apt-get install crashmail time)" >&2
    exit 2
  fi
done
for c in $converters; do
  [[ -x $build/bin/$c ]] || { echo "run.sh: $build/bin/$c is missing (build the target $c)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/carrack-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
loadAtStart=$(cut -d' ' -f1-3 /proc/loadavg)
# The commits, read now: the worktrees may move while the rounds run.
describe() { { git -C "$1/.." log -1 --format='%h %s' 2>/dev/null || true; } | awk '{ c = $1; $1 = ""; s = substr($0, 2); if (length(s) > 90) s = substr(s, 1, 87) "..."; print c " (" s ")" }'; }
buildCommit=$(git -C "$build/.." rev-parse --short HEAD 2>/dev/null || git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)
beforeCommit=''
[[ -n $before ]] && beforeCommit=$(describe "$before")

# The data of one size: $live is where the programs run (the tosser's
# configuration names it), $pristine the untouched copy every run starts
# from; $long and $longPristine the same for the long bodies.
live='' pristine='' long='' longPristine='' messages=''

# Puts a fresh copy of one part of the data in place and writes everything
# out, so that no run pays for the writeback of the one before.
fresh() {
  rm -rf "${live:?}/$1"
  cp -a "$pristine/$1" "$live/$1"
  sync
}
freshLong() {
  rm -rf "${long:?}/$1"
  cp -a "$longPristine/$1" "$long/$1"
  sync
}

# Counts the *.msg files under a directory.
countMessages() { find "$1" -name '*.msg' ! -name 1.msg | wc -l; }
# The messages a packet converter's log says it handled, over all packets.
totalIn() { awk -F': ' '/= Total messages processed: / { n += $NF } END { print n + 0 }' "$1"; }
# A converter's program: now, or the earlier build's.
program() { if [[ $2 = before ]]; then echo "$before/bin/$1"; else echo "$build/bin/$1"; fi; }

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
  # A run that leaves its output to the kernel's writeback pays for it here.
  if [[ $writeOut = 1 ]]; then sync -f "$dir"; fi
  end=$EPOCHREALTIME
  seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
  read -r user system rss < <(tail -n 1 "$work/time.out")
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}

# No converter may skip a message as one it has seen: the dupe base holds
# other messages only.
noDuplicates() {
  if grep -q 'Duplicate' "$1"; then fail "$2 skipped messages as duplicates: $(grep -m 3 Duplicate "$1")"; fi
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
  timed "$live/drydock" "$(program drydock "$1")" BENCH /NS
  grep -q "= Total messages processed: $messages" "$live/drydock/CARRACK.LOG" ||
    fail "drydock did not import $messages messages: $(tail -n 3 "$live/drydock/CARRACK.LOG")"
  noDuplicates "$live/drydock/CARRACK.LOG" drydock
}

runLanyard() {
  fresh lanyard
  timed "$live/lanyard" "$(program lanyard "$1")" BENCH /NS
  grep -q "= Total messages processed: $messages" "$live/lanyard/CARRACK.LOG" ||
    fail "lanyard did not export $messages messages: $(tail -n 3 "$live/lanyard/CARRACK.LOG")"
  [[ -s $live/lanyard/WORK/BENCH.MSG ]] || fail "lanyard left no REP message file"
}

runGalleon() {
  fresh galleon
  timed "$live/galleon" "$(program galleon "$1")" BENCH /IN /NS
  grep -q "= Total messages converted: $messages" "$live/galleon/CARRACK.LOG" ||
    fail "galleon did not convert $messages messages: $(tail -n 3 "$live/galleon/CARRACK.LOG")"
  noDuplicates "$live/galleon/CARRACK.LOG" galleon
}

runCp() {
  fresh galleon
  timed "$live/galleon" cp WORK/MESSAGES.DAT WORK/COPY.DAT
}

# The bundling converters work on the data with long bodies.
runBundler() {
  local name=$1
  freshLong "$name"
  timed "$long/$name" "$(program "$name" "$2")" BENCH /NS
  grep -q "= Total messages processed: $messages" "$long/$name/CARRACK.LOG" ||
    fail "$name did not bundle $messages messages: $(tail -n 3 "$long/$name/CARRACK.LOG")"
  noDuplicates "$long/$name/CARRACK.LOG" "$name"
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

runCpPacket() {
  fresh mooring
  timed "$live/mooring" cp WORK/0000beef.pkt WORK/copy.pkt
}

runMooring() {
  fresh mooring
  timed "$live/mooring" "$(program mooring "$1")" BENCH /NS
  [[ $(totalIn "$live/mooring/CARRACK.LOG") -eq $messages ]] ||
    fail "mooring did not convert $messages messages: $(tail -n 3 "$live/mooring/CARRACK.LOG")"
  noDuplicates "$live/mooring/CARRACK.LOG" mooring
  [[ -s $live/mooring/WORK/BENCH.MSG && ! -e $live/mooring/WORK/0000beef.pkt ]] ||
    fail "mooring left no REP message file, or the packet"
}

runBallast() {
  fresh ballast
  timed "$live/ballast" "$(program ballast "$1")" BENCH /NS
  [[ $(totalIn "$live/ballast/CARRACK.LOG") -eq $messages ]] ||
    fail "ballast did not convert $messages messages: $(tail -n 3 "$live/ballast/CARRACK.LOG")"
  noDuplicates "$live/ballast/CARRACK.LOG" ballast
  [[ -s $live/ballast/WORK/MESSAGES.DAT && -s $live/ballast/WORK/CONTROL.DAT ]] ||
    fail "ballast left no MESSAGES.DAT or CONTROL.DAT"
}

runOne() {
  local name=${1%-before} which=now
  [[ $1 = *-before ]] && which=before
  case $name in
    split) runSplit ;; crashmail) runCrashmail ;; cp) runCp ;; cp-long) runCpLong ;; scan) runScan ;;
    cp-packet) runCpPacket ;;
    drydock) runDrydock $which ;; lanyard) runLanyard $which ;; galleon) runGalleon $which ;;
    corsair | trawler) runBundler "$name" $which ;;
    mooring) runMooring $which ;; ballast) runBallast $which ;;
  esac
}

# Leaves in each home of the pristine data the dupe base a run of this
# build on other messages (seed 7, as many) left there: a gateway's dupe
# base is full after its first day, and each message is then looked up
# among as many others. A build without a dupe base leaves none.
fillDupeBases() {
  local other=$1 longForm=$2 name dir args
  for name in $converters; do
    [[ $name = lanyard ]] && continue
    if [[ $name = corsair || $name = trawler ]]; then [[ $longForm = 1 ]] || continue; dir=$longPristine/$name
    else [[ $longForm = 0 ]] || continue; dir=$pristine/$name; fi
    args=(BENCH /NS)
    [[ $name = galleon ]] && args=(BENCH /IN /NS)
    (cd "$other/$name" && "$build/bin/$name" "${args[@]}" >/dev/null 2>&1) ||
      fail "$name did not run on the other messages: $(tail -n 3 "$other/$name/CARRACK.LOG")"
    find "$other/$name" -maxdepth 1 -iname '*.dup' -exec cp -p {} "$dir/" \;
  done
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v v="$1" -v lim="$2" 'BEGIN { print (v <= lim ? "met" : "MISSED") }'; }
bigger() { echo $(($1 > $2 ? $1 : $2)); }

# The programs of one round, each converter's earlier build beside it.
programs=""
anySelected drydock lanyard && programs+=" split"
anySelected drydock lanyard mooring ballast && programs+=" crashmail"
for c in drydock lanyard; do selected $c && programs+=" $c${before:+ $c-before}"; done
selected galleon && programs+=" cp galleon${before:+ galleon-before}"
anySelected corsair trawler && programs+=" cp-long scan"
for c in corsair trawler; do selected $c && programs+=" $c${before:+ $c-before}"; done
anySelected mooring ballast && programs+=" cp-packet"
for c in mooring ballast; do selected $c && programs+=" $c${before:+ $c-before}"; done
programs=${programs# }
needMain=0 needLong=0
anySelected drydock lanyard galleon mooring ballast && needMain=1
anySelected corsair trawler && needLong=1

# A round in the other order: each of a converter's two builds comes first
# in every other round.
swapped() {
  local p out=""
  for p in $1; do
    if [[ $p = *-before ]]; then out="${out% *} $p ${out##* }"; else out+=" $p"; fi
  done
  echo "${out# }"
}

declare -A medianSeconds medianCpu maxRss allSeconds allRss

for size in $sizes; do
  messages=$size
  live=$work/$size
  pristine=$work/$size.pristine
  long=$work/$size.long
  longPristine=$work/$size.long.pristine
  echo "== $messages messages over $conferences conferences: $programs"
  if ((needMain)); then
    "$generator" "$messages" "$conferences" "$live"
    cp -a "$live" "$pristine"
    # LANYARD exports what the tosser stores: its areas are the tosser's
    # areas after one toss of the packet.
    runCrashmail
    rm -rf "$pristine/lanyard/AREAS"
    mkdir "$pristine/lanyard/AREAS"
    cp -a "$live/crashmail/"bench[0-9][0-9] "$pristine/lanyard/AREAS/"
    if [[ $dupes = full ]]; then
      "$generator" "$messages" "$conferences" "$work/other" 7
      fillDupeBases "$work/other" 0
      rm -rf "$work/other"
    fi
    echo "   data: $(du -sh "$pristine" | cut -f1), text bytes $(stat -c %s "$pristine/split/bodies")," \
         "packet $(stat -c %s "$pristine/mooring/WORK/0000beef.pkt") bytes"
  fi
  if ((needLong)); then
    "$generator" "$messages" "$conferences" "$long" 1993 "$longest"
    cp -a "$long" "$longPristine"
    if [[ $dupes = full ]]; then
      "$generator" "$messages" "$conferences" "$work/other" 7 "$longest"
      fillDupeBases "$work/other" 1
      rm -rf "$work/other"
    fi
    echo "   long bodies: $(du -sh "$longPristine/corsair" | cut -f1) of MESSAGES.DAT and indexes"
  fi
  dupeFiles=$( (find "$work" -maxdepth 3 -path '*pristine/*' -iname '*.dup' -printf '%P %s bytes; ' || true) | sed 's/; $//')
  echo "   dupe bases: ${dupeFiles:-none}"

  # One untimed run of each warms the programs and the caches alike.
  for p in $programs; do runOne "$p"; done

  declare -A secs=() cpus=() rsss=()
  for ((r = 1; r <= runs; ++r)); do
    line="   run $r:"
    round=$programs
    ((r % 2 == 0)) && round=$(swapped "$programs")
    for p in $round; do
      runOne "$p"
      secs[$p]+=" $seconds"
      cpus[$p]+=" $cpu"
      rsss[$p]+=" $rss"
      line+=" $p ${seconds}s"
    done
    echo "$line (load $(cut -d' ' -f1 /proc/loadavg))"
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
loadAtEnd=$(cut -d' ' -f1-3 /proc/loadavg)

# The tables, for the converters timed.
out=""
if anySelected drydock lanyard; then
  out+="DRYDOCK /NS and LANYARD /NS: wall-clock seconds, median of $runs runs (CPU seconds, user + system, in brackets):"$'\n\n'
  out+="| messages | split | crashmail | DRYDOCK | LANYARD | DRYDOCK/split | DRYDOCK/crashmail | LANYARD/split | crashmail/split |"$'\n'
  out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
  for size in $sizes; do
    row="| $size"
    for p in split crashmail drydock lanyard; do
      if [[ -n ${medianSeconds[$size,$p]:-} ]]; then row+=" | ${medianSeconds[$size,$p]} (${medianCpu[$size,$p]})"; else row+=" | -"; fi
    done
    s=${medianSeconds[$size,split]} c=${medianSeconds[$size,crashmail]}
    d=${medianSeconds[$size,drydock]:-} l=${medianSeconds[$size,lanyard]:-}
    row+=" | ${d:+$(ratio "$d" "$s")} | ${d:+$(ratio "$d" "$c")} | ${l:+$(ratio "$l" "$s")} | $(ratio "$c" "$s") |"
    out+="$row"$'\n'
  done
  out+=$'\n'"Peak resident memory (KB, highest of the $runs runs):"$'\n\n'
  out+="| messages | split | crashmail | DRYDOCK | LANYARD |"$'\n'
  out+="|---:|---:|---:|---:|---:|"$'\n'
  for size in $sizes; do
    row="| $size"
    for p in split crashmail drydock lanyard; do row+=" | ${maxRss[$size,$p]:--}"; done
    out+="$row |"$'\n'
  done
  out+=$'\n'"Targets:"$'\n\n'
  for size in $sizes; do
    s=${medianSeconds[$size,split]} c=${medianSeconds[$size,crashmail]}
    out+="- $size messages:"
    if selected drydock; then
      d=${medianSeconds[$size,drydock]}
      out+=" DRYDOCK/split $(ratio "$d" "$s") <= 1.2 $(verdict "$(ratio "$d" "$s")" 1.2);"
      out+=" DRYDOCK/crashmail $(ratio "$d" "$c") <= 1.0 $(verdict "$(ratio "$d" "$c")" 1.0);"
      out+=" RSS DRYDOCK ${maxRss[$size,drydock]} KB < 8192 KB $(verdict "${maxRss[$size,drydock]}" 8191);"
    fi
    if selected lanyard; then
      l=${medianSeconds[$size,lanyard]}
      out+=" LANYARD/split $(ratio "$l" "$s") <= 1.5 $(verdict "$(ratio "$l" "$s")" 1.5);"
      out+=" RSS LANYARD ${maxRss[$size,lanyard]} KB < 8192 KB $(verdict "${maxRss[$size,lanyard]}" 8191);"
    fi
    out="${out%;}"$'\n'
  done
  out+=$'\n'
fi
if selected galleon; then
  out+="GALLEON /IN /NS against cp of the same MESSAGES.DAT (seconds, median; peak KB):"$'\n\n'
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
  out+=$'\n'
fi
if anySelected corsair trawler; then
  out+="CORSAIR /NS and TRAWLER /NS on bodies of 1 to $longest bytes, against cp of the same MESSAGES.DAT"
  out+=" and crashmail SCAN of as many local *.MSG messages (seconds, median; peak KB):"$'\n\n'
  out+="| messages | cp | crashmail SCAN | CORSAIR | TRAWLER | CORSAIR/cp | TRAWLER/cp | CORSAIR/SCAN | TRAWLER/SCAN | CORSAIR KB | TRAWLER KB |"$'\n'
  out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
  for size in $sizes; do
    cpS=${medianSeconds[$size,cp-long]} sc=${medianSeconds[$size,scan]}
    co=${medianSeconds[$size,corsair]:-} tr=${medianSeconds[$size,trawler]:-}
    out+="| $size | $cpS | $sc | ${co:--} | ${tr:--} | ${co:+$(ratio "$co" "$cpS")} | ${tr:+$(ratio "$tr" "$cpS")}"
    out+=" | ${co:+$(ratio "$co" "$sc")} | ${tr:+$(ratio "$tr" "$sc")} | ${maxRss[$size,corsair]:--} | ${maxRss[$size,trawler]:--} |"$'\n'
  done
  out+=$'\n'
  for size in $sizes; do
    cpS=${medianSeconds[$size,cp-long]} sc=${medianSeconds[$size,scan]}
    out+="- $size messages:"
    for c in corsair trawler; do
      selected $c || continue
      v=${medianSeconds[$size,$c]}
      out+=" ${c^^}/cp $(ratio "$v" "$cpS") <= 2.0 $(verdict "$(ratio "$v" "$cpS")" 2.0);"
      out+=" ${c^^}/SCAN $(ratio "$v" "$sc") < 1.0 $(verdict "$(ratio "$v" "$sc")" 0.999);"
      out+=" RSS ${c^^} ${maxRss[$size,$c]} KB < 8192 KB $(verdict "${maxRss[$size,$c]}" 8191);"
    done
    out="${out%;}"$'\n'
  done
  out+=$'\n'
fi
if anySelected mooring ballast; then
  out+="MOORING /NS and BALLAST /NS on one packet, against crashmail tossing it and cp of it."
  out+=" Wall-clock seconds, median of $runs runs (CPU seconds in brackets; peak KB):"$'\n\n'
  out+="| messages | cp | crashmail | MOORING | BALLAST | MOORING/crashmail | BALLAST/crashmail | MOORING/cp | BALLAST/cp | MOORING KB | BALLAST KB |"$'\n'
  out+="|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"$'\n'
  for size in $sizes; do
    row="| $size"
    for p in cp-packet crashmail mooring ballast; do
      if [[ -n ${medianSeconds[$size,$p]:-} ]]; then row+=" | ${medianSeconds[$size,$p]} (${medianCpu[$size,$p]})"; else row+=" | -"; fi
    done
    c=${medianSeconds[$size,cp-packet]} t=${medianSeconds[$size,crashmail]}
    m=${medianSeconds[$size,mooring]:-} b=${medianSeconds[$size,ballast]:-}
    row+=" | ${m:+$(ratio "$m" "$t")} | ${b:+$(ratio "$b" "$t")} | ${m:+$(ratio "$m" "$c")} | ${b:+$(ratio "$b" "$c")}"
    row+=" | ${maxRss[$size,mooring]:--} | ${maxRss[$size,ballast]:--} |"
    out+="$row"$'\n'
  done
  out+=$'\n'
  for size in $sizes; do
    c=${medianSeconds[$size,cp-packet]} t=${medianSeconds[$size,crashmail]}
    out+="- $size messages:"
    for p in mooring ballast; do
      selected $p || continue
      v=${medianSeconds[$size,$p]}
      out+=" ${p^^}/crashmail $(ratio "$v" "$t") < 1.0 $(verdict "$(ratio "$v" "$t")" 0.999);"
      out+=" ${p^^}/cp $(ratio "$v" "$c") <= 2.0 $(verdict "$(ratio "$v" "$c")" 2.0);"
      out+=" RSS ${p^^} ${maxRss[$size,$p]} KB < 8192 KB $(verdict "${maxRss[$size,$p]}" 8191);"
    done
    out="${out%;}"$'\n'
  done
  out+=$'\n'
fi
if [[ -n $before ]]; then
  out+="Against the build in $before, commit ${beforeCommit:-unknown}, timed in the same rounds on the same data"
  out+=" (wall-clock seconds, median of $runs; CPU seconds in brackets):"$'\n\n'
  out+="| messages | converter | before | now | now/before | CPU now/before | at most $limit |"$'\n'
  out+="|---:|---|---:|---:|---:|---:|---|"$'\n'
  for size in $sizes; do
    for p in $converters; do
      pb=${medianSeconds[$size,$p-before]} pn=${medianSeconds[$size,$p]}
      cb=${medianCpu[$size,$p-before]} cn=${medianCpu[$size,$p]}
      cpuRatio=$(awk -v a="$cn" -v b="$cb" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
      out+="| $size | ${p^^} | $pb ($cb) | $pn ($cn) | $(ratio "$pn" "$pb") | $cpuRatio | $(verdict "$(ratio "$pn" "$pb")" "$limit") |"$'\n'
    done
  done
  out+=$'\n'
fi
out+="Every run (seconds; peak KB):"$'\n\n'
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
  if [[ ${BENCH_APPEND:-0} != 1 ]]; then
    {
      echo "# Benchmark results"
      echo
      echo "Written by bench/run.sh (see bench/README.md for what is measured and how)."
    } >"$results"
  fi
  {
    echo
    echo "## $(date -u '+%Y-%m-%d %H:%M UTC'), ${converters^^}, $fsType file system ($(dirname "$work"))"
    echo
    [[ -n $title ]] && echo "$title" && echo
    echo "- Machine: $cpuModel, $(nproc) cores, $memory memory, $(uname -sr);" \
         "load average $loadAtStart at the start, $loadAtEnd at the end (shared with other work)"
    echo "- Build: ${buildType:-RelWithDebInfo, the project default} ($("${compiler:-c++}" --version 2>/dev/null | head -n 1)), commit $buildCommit"
    echo "- Tosser: $(dpkg-query -W -f '${Package} ${Version}' crashmail 2>/dev/null || echo crashmail)"
    echo "- Data: $conferences conferences, bodies of 1 to 8 KB (1 to $longest bytes for CORSAIR and TRAWLER), $runs timed rounds"
    echo "  after one untimed run of each, every run on a fresh copy of its input (synced to disk first);"
    if [[ $dupes = full ]]; then
      echo "  each home's dupe base (where the build keeps one) as a run on as many other messages left it"
    else
      echo "  no dupe base in any home"
    fi
    if [[ $writeOut = 1 ]]; then
      echo "- Every run is timed until what it wrote is on disk: a sync of the file system ends it (CPU times are the program's own)"
    fi
    echo
    printf '%s' "$out"
  } >>"$results"
  echo
  echo "written to $results"
fi
