#!/usr/bin/env bash
# Makes the seeds of fuzz_formats with Debian's encoders (run it again only to change them; the
# seeds are committed): a tenth of a second of noise in each container TagLib reads for us,
# tagged, so that each stays a few kilobytes. Needs sox, flac, vorbis-tools, opus-tools, wavpack,
# ffmpeg.
set -euo pipefail
out=${1:-$(dirname "$0")/corpus/fuzz_formats}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tmp/s.wav" synth 0.1 pinknoise vol 0.5
sox -n -r 22050 -c 1 -b 16 "$tmp/m.wav" synth 0.1 sine 440
tags=(-metadata artist=Seed -metadata album=Seeds -metadata date=2020 -metadata album_artist=Various)
flac -s -f -T ARTIST=Seed -T ALBUM=Seeds -T DISCNUMBER=2/2 -o "$out/tagged.flac" "$tmp/s.wav"
flac -s -f --ogg -o "$out/ogg-flac.oga" "$tmp/m.wav"
oggenc -Q -a Seed -l Seeds -o "$out/vorbis.ogg" "$tmp/s.wav"
opusenc --quiet --artist Seed "$tmp/m.wav" "$out/mono.opus"
ffmpeg -v error -y -i "$tmp/s.wav" -c:a aac -b:a 64k "${tags[@]}" "$out/aac.m4a"
ffmpeg -v error -y -i "$tmp/m.wav" -c:a alac "${tags[@]}" "$out/alac.m4a"
ffmpeg -v error -y -i "$tmp/s.wav" -c:a wmav2 -b:a 64k "${tags[@]}" "$out/wma.wma"
ffmpeg -v error -y -i "$tmp/m.wav" -c:a speex "$out/speex.spx" 2>/dev/null || true
ffmpeg -v error -y -i "$tmp/m.wav" -c:a tta "$out/tta.tta"
ffmpeg -v error -y -i "$tmp/m.wav" -c:a pcm_s16le "${tags[@]}" "$out/info.wav"
wavpack -q -y -w Artist=Seed "$tmp/m.wav" -o "$out/mono.wv"
sox "$tmp/m.wav" "$out/pcm.aiff"
# The slow ASF input (an attribute count of 65535 with no attributes: 0.3 s in TagLib for 56 bytes)
# is a reader test, not a seed: as a seed it slows the whole run of fuzz_formats tenfold.
