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
# Free format: no bit rate in the headers, the frame length is the distance between them.
lame_raw s44.raw 44.1 free-format-320k.mp3 --freeformat -b 320 -t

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

# Junk between frames, as a broken writer leaves it: 0 to 300 bytes of noise after every frame of
# lame's 160 kbit/s stream (the exact-duration reader resyncs across it).
python3 - "$out/cbr-160k-stereo-no-info.mp3" "$out/junk-between-frames.mp3" <<'EOF'
import random, sys
data = open(sys.argv[1], "rb").read()
rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]
random.seed(24)
out, at = bytearray(), 0
while at + 4 <= len(data):
    size = 144000 * rates[data[at + 2] >> 4] // 44100 + ((data[at + 2] >> 1) & 1)
    out += data[at:at + size]
    at += size
    out += bytes(random.getrandbits(8) for _ in range(random.randint(0, 300)))
open(sys.argv[2], "wb").write(out)
EOF

# The all-tag-versions reader: hand-made tags around lame's audio, since no Debian tagger writes
# ID3v2.2 or these frame formats. id3v24-then-id3v23.mp3: an ID3v2.4 tag with an extended
# header, a footer and unsynchronised, compressed, grouped and data-length frames, then an
# unsynchronised ID3v2.3 tag with a compressed frame. id3v22-ape-id3v1.mp3: an unsynchronised
# ID3v2.2 tag, the audio, an APEv2 tag with a header, an ID3v1 tag.
python3 - "$out/cbr-128k-info.mp3" "$out" <<'EOF'
import struct, sys, zlib
audio = open(sys.argv[1], "rb").read()

def syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

def unsync(data):
    out = bytearray()
    for i, b in enumerate(data):
        out.append(b)
        if b == 0xFF and (i + 1 == len(data) or data[i + 1] >= 0xE0 or data[i + 1] == 0):
            out.append(0)
    return bytes(out)

def tag(major, flags, body):
    return b"ID3" + bytes([major, 0, flags]) + syncsafe(len(body)) + body

def f24(fid, data, flags=0):
    return fid + syncsafe(len(data)) + struct.pack(">H", flags) + data

def f23(fid, data, flags=0):
    return fid + struct.pack(">IH", len(data), flags) + data

def f22(fid, data):
    return fid + struct.pack(">I", len(data))[1:] + data

title = b"\x00\xff\xe0Title"
v24 = (syncsafe(6) + b"\x01\x00"
       + f24(b"TPE1", b"\x03" + "\u00c9t\u00e9\x00Guest".encode())
       + f24(b"TIT2", unsync(title), 0x0002)
       + f24(b"TALB", unsync(syncsafe(len(title)) + zlib.compress(title)), 0x000B)
       + f24(b"TCON", b"\x42" + syncsafe(7) + b"\x0017\x00RX", 0x0041)
       + f24(b"TDRC", b"\x002001-02-03") + bytes(20))
v23 = unsync(f23(b"TRCK", struct.pack(">I", 5) + zlib.compress(b"\x003/12"), 0x0080)
             + f23(b"COMM", b"\x01eng\xff\xfe\x00\x00\xff\xfeH\x00i\x00") + f23(b"TYER", b"\x001999"))
first = tag(4, 0x50, v24)
open(sys.argv[2] + "/id3v24-then-id3v23.mp3", "wb").write(
    first + b"3DI" + first[3:10] + tag(3, 0x80, v23) + audio)

v22 = unsync(f22(b"TT2", b"\x00\xff\xfbTitle") + f22(b"TP1", b"\x01\xff\xfeA\x00") + f22(b"TCO", b"\x00(17)"))
items = b"".join(struct.pack("<II", len(v), 0) + k + b"\x00" + v
                 for k, v in [(b"Album", "\u00c1lbum".encode()), (b"Year", b"2002"), (b"Artist", b"One\x00Two")])

def ape(is_header):
    return b"APETAGEX" + struct.pack("<IIII", 2000, len(items) + 32, 3, (1 << 31) | (is_header << 29)) + bytes(8)

id3v1 = b"TAG" + b"v1 title".ljust(30, b"\x00") + bytes(30 + 30 + 4 + 28) + b"\x00\x07\x11"
open(sys.argv[2] + "/id3v22-ape-id3v1.mp3", "wb").write(
    tag(2, 0x80, v22) + audio + ape(1) + items + ape(0) + id3v1)
EOF

ls -l "$out"
