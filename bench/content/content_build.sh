#!/usr/bin/env bash
# Times the build of all character movies from an empty content cache, as a fresh clone makes
# them: the movie compiler is built first, then the movies with a new, empty cache of their own
# (the cache the other build folders share is neither read nor written).
# Usage: bench/content/content_build.sh BUILD_FOLDER [jobs]
#   BUILD_FOLDER is configured with -DKIWARO_FULL_CONTENT=ON for all 2633 movies; jobs: 2.
set -euo pipefail
build=${1:?usage: $0 BUILD_FOLDER [jobs]}
jobs=${2:-2}
ninja -C "$build" kiwaro_moviec > /dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/kiwaro-content-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -f "$build"/content/movies/grade*/*.swf
movies=$(cat "$build"/content/movies/movies*.manifest | grep -c '^CUSTOM')
runs=$(ninja -C "$build" -t commands kiwaro_movies | grep -c kiwaro_moviec || true)
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores, $jobs jobs"
start=$(date +%s.%N)
KIWARO_CONTENT_CACHE=$work/cache /usr/bin/time -f '%U %S' -o "$work/times" \
  ninja -C "$build" -j "$jobs" kiwaro_movies > /dev/null
end=$(date +%s.%N)
read -r user sys < "$work/times"
awk -v n="$movies" -v r="$runs" -v s="$start" -v e="$end" -v u="$user" -v y="$sys" 'BEGIN {
  printf "%d movies in %d compiler runs: %.1f s wall, %.1f s CPU (%.1f user, %.1f system), %.1f ms CPU a movie\n",
         n, r, e - s, u + y, u, y, 1000 * (u + y) / n }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
