#!/usr/bin/env bash
# Start-up of the desktop client: from starting the process to the login dialog on screen,
# and the memory the process holds then. The program runs offscreen with the start-up probe
# switched on ([debug] StartupProbe=1 in a scratch home): when the login dialog has been
# shown it prints the time, its resident memory and the browser helper processes started so
# far, and ends. Reports the median of N runs against the goals.
#
#   bench/startup.sh [runs] [build folder]      (defaults: 15, build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
build=${2:-$root/build}
program="$build/src/program/lumora"
goal_ms=500
goal_mb=80

if [ ! -x "$program" ]; then
  echo "startup: $program not found; build the lumora target first" >&2
  exit 2
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home="$scratch/home"
mkdir -p "$home" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"
printf '[debug]\r\nStartupProbe=1\r\n' >"$home/config.ini"

export LUMORA_HOME="$home/"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=offscreen

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

times=()
rss=()
browsers=0
# One run first to fill the file-system cache; it is not counted.
"$program" >/dev/null 2>&1 || true
for i in $(seq 1 "$runs"); do
  start=$(date +%s%3N)
  line=$("$program" 2>/dev/null | grep '^startup-probe' || true)
  if [ -z "$line" ]; then
    echo "startup: run $i printed no probe line" >&2
    exit 1
  fi
  shown=$(sed -n 's/.*shown_ms=\([0-9]*\).*/\1/p' <<<"$line")
  kb=$(sed -n 's/.*rss_kb=\(-\?[0-9]*\).*/\1/p' <<<"$line")
  helpers=$(sed -n 's/.*browser_processes=\(-\?[0-9]*\).*/\1/p' <<<"$line")
  times+=($((shown - start)))
  rss+=("$kb")
  if [ "$helpers" != "0" ]; then browsers=$((browsers + 1)); fi
done

ms=$(printf '%s\n' "${times[@]}" | median)
kb=$(printf '%s\n' "${rss[@]}" | median)
mb=$(awk -v kb="$kb" 'BEGIN { printf "%.1f", kb / 1024 }')
echo "runs:                  $runs"
echo "start to login shown:  median ${ms} ms (min $(printf '%s\n' "${times[@]}" | sort -n | head -n1), max $(printf '%s\n' "${times[@]}" | sort -n | tail -n1)); goal <= ${goal_ms} ms"
echo "resident memory:       median ${mb} MB; goal <= ${goal_mb} MB"
echo "browser helpers:       started in ${browsers} of ${runs} runs; goal 0"

status=0
awk -v v="$ms" -v g="$goal_ms" 'BEGIN { exit !(v <= g) }' || status=1
awk -v v="$mb" -v g="$goal_mb" 'BEGIN { exit !(v <= g) }' || status=1
[ "$browsers" -eq 0 ] || status=1
exit $status
