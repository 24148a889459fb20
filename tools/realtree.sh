#!/bin/bash
# A tree of real MP3 files made by Debian's encoders and taggers (lame, twolame, ffmpeg, eyeD3,
# mutagen's mid3v2, id3v2), for before/after comparisons (tools/compare-lists.sh):
#   tools/realtree.sh [DIR]      (default /tmp/realtree)
set -e
T=${1:-/tmp/realtree}
rm -rf "$T"; mkdir -p "$T"; cd "$T"
ffmpeg -loglevel quiet -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -ac 2 s3.wav
ffmpeg -loglevel quiet -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=2" -ac 1 m2.wav
ffmpeg -loglevel quiet -f lavfi -i "sine=frequency=550:sample_rate=48000:duration=5" -ac 2 s5.wav
mk() { mkdir -p "$(dirname "$2")"; lame --quiet $1 "$3" "$2"; }
# Classic ID3v2.3 + v1 from lame, CBR and VBR
for i in 1 2 3; do mk "-b 128 --tt Track$i --ta Artist_A --tl Album_A --ty 1999 --tg Rock --tc hello" "Artist_A-Album_A/0$i.mp3" s3.wav; done
for i in 1 2; do mk "-V 2 --tt T$i --ta VBR_Band --tl VBR_Album --ty 2004" "vbr/0$i.mp3" s3.wav; done
# UTF-16 tags (lame --id3v2-utf16), names no code page holds
for i in 1 2; do mkdir -p "Cyrillic"; lame --quiet -b 160 --id3v2-utf16 --tt "Песня $i" --ta "Кино" --tl "Группа крови" --ty 1988 s3.wav "Cyrillic/0$i.mp3"; done
mkdir -p "日本語-アルバム"; lame --quiet -b 96 --id3v2-utf16 --tt "曲" --ta "歌手" --tl "アルバム" s3.wav "日本語-アルバム/01.mp3"
# ID3v1 only, ID3v2 only, untagged
mk "-b 64 --id3v1-only --ta V1Artist --tl V1Album --ty 1977 --tg Jazz" "v1only/01.mp3" m2.wav
mk "-b 64 --id3v2-only --ta V2Artist --tl V2Album" "v2only/01.mp3" m2.wav
mk "-b 192" "Untagged_Band-Untagged_Album/01.mp3" s5.wav
# eyeD3 v2.4 and v2.3, with cover
mk "-b 128" "eyed3-24/01.mp3" s3.wav; eyeD3 -Q --to-v2.4 -a "Björk" -A "Homogénic" -Y 1997 -G Electronic "eyed3-24/01.mp3" >/dev/null 2>&1
mk "-b 128" "eyed3-23/01.mp3" s3.wav; eyeD3 -Q --to-v2.3 -a "Sigur Rós" -A "Ágætis byrjun" -Y 1999 "eyed3-23/01.mp3" >/dev/null 2>&1
convert -size 600x600 xc:red +noise Random cover.jpg 2>/dev/null
mk "-b 128" "cover/01.mp3" s3.wav; eyeD3 -Q --to-v2.3 -a "Covered" -A "With Art" --add-image cover.jpg:FRONT_COVER "cover/01.mp3" >/dev/null 2>&1 || true
# mutagen
mk "-b 128" "mutagen/01.mp3" s3.wav; mid3v2 -a "Μουσική" -A "Ελληνικά" -y 2010 "mutagen/01.mp3"
mk "-b 128" "mutagen/02.mp3" s3.wav; mid3v2 -a "Другой" -A "Ελληνικά" "mutagen/02.mp3"
# id3v2 tool
mk "-b 112" "id3v2tool/01.mp3" s3.wav; id3v2 -a "Tool Artist" -A "Tool Album" -y 2001 -g 17 -c "a comment" "id3v2tool/01.mp3" >/dev/null
# ffmpeg (ID3v2.4 by default), and mp2 by twolame
mkdir -p ffmpeg; ffmpeg -loglevel quiet -i s3.wav -b:a 128k -metadata artist="FF Artist" -metadata album="FF Album" -metadata date=2020 ffmpeg/01.mp3
mkdir -p mp2; twolame --quiet -b 192 s3.wav mp2/01.mp2; cp mp2/01.mp2 mp2/02.mp3
# mixed rates in one folder; odd entries
mk "-b 128 --ta Mix --tl Mixed" "mixed/01.mp3" s3.wav; mk "-b 320 --ta Mix --tl Mixed" "mixed/02.mp3" s5.wav; mk "-b 32 --ta Mix --tl Mixed" "mixed/03.mp3" m2.wav
mkdir -p junk; head -c 5000 /dev/urandom > junk/noise.mp3; : > junk/empty.mp3; cp Artist_A-Album_A/01.mp3 junk/real.mp3
mkdir -p "control_name"; lame --quiet -b 128 --ta $'Esc\x1b[31mape' --tl $'Line\nBreak' s3.wav "control_name/01.mp3"
rm -f *.wav cover.jpg
find "$T" -type f | wc -l
