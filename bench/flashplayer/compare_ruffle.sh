#!/usr/bin/env bash
# Renders a sample of character movies at 600 x 480 in the independent player (ruffle in headless
# chromium, tests/movies/ruffle/render.js) and in ours, at the same frame, and prints how far the
# ink agrees. Usage: compare_ruffle.sh <build dir> [frame] [movie.swf ...]
#   frame: 1 is the first, 0 the last (default), -k the k-th before the last.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:?usage: compare_ruffle.sh <build dir> [frame] [movie.swf ...]}
frame=${2:-0}
shift $(( $# >= 2 ? 2 : 1 ))
movies=("$@")
if [ ${#movies[@]} -eq 0 ]; then
  mapfile -t movies < <(ls "$build"/content/movies/grade*/*.swf 2>/dev/null | sort -V)
fi
[ ${#movies[@]} -gt 0 ] || { echo "no movies: build kiwaro_movies first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for movie in "${movies[@]}"; do
  name=$(basename "$(dirname "$movie")")_$(basename "$movie" .swf)
  node "$here/tests/movies/ruffle/render.js" "$movie" 600 480 "$frame" "$out/$name.ruffle.png" >/dev/null
  "$build/bench/flashplayer/bench_flashplayer_compare" "$movie" "$frame" "$out/$name.ruffle.png" \
    "${KIWARO_COMPARE_KEEP:-$out}/$name.ours.png"
done
