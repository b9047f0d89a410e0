#!/usr/bin/env bash
# Speaks one button voice: make_voice.sh "<tone-numbered pinyin>" <out.wav>
# espeak-ng's pinyin voice reads the syllables (its plain Mandarin voice misreads characters);
# sox trims the silence, evens the loudness and writes RIFF WAVE PCM, mono, 16 kHz, 16 bits.
# Results are kept in the content cache under a hash of everything that shapes them, so build
# folders on one machine share the work. espeak-ng and sox are deterministic, and sox's dither is
# off, so the same inputs always give the same bytes.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <pinyin> <out.wav>" >&2
  exit 2
fi
text=$1
out=$2

# A young child's listening: a light female voice, a little higher and slower than espeak's own.
voice=cmn-latn-pinyin+f4
pitch=70
speed=115
rms_target=-18   # dBFS over the spoken part
peak_limit=-1    # dBFS

key=$( { cat "$0"; espeak-ng --version; sox --version; printf '%s' "$text"; } | sha256sum | cut -c1-32)
cache=${KIWARO_CONTENT_CACHE:-$HOME/.cache/kiwaro}/voices
cached=$cache/$key.wav

publish() {  # copy $1 to $2 atomically, so a reader never sees half a file
  cp "$1" "$2.tmp.$$" && mv -f "$2.tmp.$$" "$2"
}

if [ -f "$cached" ]; then
  publish "$cached" "$out"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
espeak-ng -v "$voice" -p "$pitch" -s "$speed" -w "$work/raw.wav" "$text"
# Headroom first: sox clips inside its effect chain. The compander lifts quiet syllables so that
# short and long captions sound equally loud.
sox -D "$work/raw.wav" -e floating-point -b 32 "$work/shaped.wav" \
  gain -6 highpass 70 \
  silence 1 0.005 -50d fade t 0.005 reverse silence 1 0.005 -50d fade t 0.02 reverse \
  compand 0.01,0.25 -70,-70,-36,-30,0,-18 0 -70 0.01 \
  rate -v 16000
read -r rms peak < <(sox "$work/shaped.wav" -n stats 2>&1 |
  awk '/^RMS lev dB/{r=$4} /^Pk lev dB/{p=$4} END{print r, p}')
gain=$(awk -v r="$rms" -v p="$peak" -v t="$rms_target" -v l="$peak_limit" \
  'BEGIN{g=t-r; if (p+g>l) g=l-p; printf "%.2f", g}')
sox -D "$work/shaped.wav" -e signed-integer -b 16 -c 1 -r 16000 "$work/voice.wav" \
  gain "$gain" pad 0.04 0.12

if mkdir -p "$cache" 2>/dev/null && publish "$work/voice.wav" "$cached" 2>/dev/null; then :; fi
publish "$work/voice.wav" "$out"
