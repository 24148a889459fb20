#!/usr/bin/env bash
# Makes the seeds of fuzz_mpegaudio with Debian's lame and twolame (run it again only to change
# them; the seeds are committed). Each file holds a fraction of a second of a generated chord,
# so each stays a few kilobytes: small seeds keep the fuzzer fast while still giving it every
# layout the readers know (tags, Info/Xing/VBRI headers, each MPEG version, Layer II).
# Needs lame, twolame and python3 (for the tone).
set -euo pipefail
out=${1:-$(dirname "$0")/corpus/fuzz_mpegaudio}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tone RATE CHANNELS SECONDS: 16-bit little-endian PCM, two tones, one of them gliding.
tone() {
    python3 - "$@" <<'EOF'
import math, struct, sys
rate, channels, seconds = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
out = bytearray()
for i in range(int(rate * seconds)):
    t = i / rate
    v = int(9000 * math.sin(2 * math.pi * 440 * t) + 6000 * math.sin(2 * math.pi * 660 * t * (1 + t)))
    out += struct.pack("<h", v) * channels
sys.stdout.buffer.write(out)
EOF
}

tone 44100 2 0.25 >"$tmp/s44.raw"
# Low rates last longer: a file without a VBR header needs 3458 bytes of audio data before the
# encoder-mark search reads anything.
tone 44100 1 0.5 >"$tmp/m44.raw"
tone 16000 1 1.2 >"$tmp/m16.raw"
tone 8000 2 2.2 >"$tmp/s8.raw"

# lame RAW RATE_KHZ OUT [options...]
lame_raw() {
    local raw=$1 rate=$2 dst=$3
    shift 3
    LC_ALL=C.UTF-8 lame --quiet --noreplaygain -r -s "$rate" --bitwidth 16 --signed --little-endian \
        "$@" "$tmp/$raw" "$out/$dst"
}

lame_raw s44.raw 44.1 cbr-128k-info.mp3 -b 128
lame_raw s44.raw 44.1 cbr-160k-stereo-no-info.mp3 -b 160 -m s -t
lame_raw s44.raw 44.1 vbr-xing.mp3 -V 2
lame_raw s44.raw 44.1 id3v23-and-id3v1.mp3 -b 128 --add-id3v2 --tt "Some Title" --ta "Some Band" \
    --tl "Some Album" --ty 1999 --tg Rock --tc "a comment" --tn 3/12
lame_raw s44.raw 44.1 id3v23-utf16.mp3 -V 5 --add-id3v2 --id3v2-utf16 --tt "Café Ünïcode" \
    --ta "Bánd" --tc "ëncoded"
lame_raw s44.raw 44.1 id3v1-only.mp3 -b 96 --id3v1-only --tt "Old Tag" --ta "Old Band" --tg 17
lame_raw m44.raw 44.1 mono-64k.mp3 -m m -b 64
lame_raw m16.raw 16 mpeg2-16khz-mono.mp3 -m m -b 32
lame_raw s8.raw 8 mpeg25-8khz.mp3 -b 16

twolame --quiet -r -s 44100 -N 2 -b 192 "$tmp/s44.raw" "$out/layer2-192k.mp2"
twolame --quiet -r -s 44100 -N 2 -m d -p -b 192 "$tmp/s44.raw" "$out/layer2-dual-crc.mp2"

# No Debian encoder writes a VBRI header (Fraunhofer's do): lame's Info frame with a VBRI
# block at the same offset in its place, byte count and frame count most significant first.
python3 - "$out/cbr-128k-info.mp3" "$out/vbri.mp3" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"Info")
vbri = b"VBRI" + struct.pack(">HHHII", 1, 0x0240, 75, len(data), 10) + struct.pack(">HHHH", 0, 1, 2, 1)
data[at:at + len(vbri)] = vbri
open(sys.argv[2], "wb").write(data)
EOF

ls -l "$out"
