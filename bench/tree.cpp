// Writes a large synthetic tree of valid MP3 files for the make-list benchmark:
//   ploq-bench-tree [--vbr-without-header SECONDS] OUT_DIR FILES [FILES_PER_ALBUM]
// Folders "Artist_NNNN-Album_NNNN" (groups of 50 albums under "Group_NNN"), each file lame
// output (encoded once) between an ID3v2.3 tag and an ID3v1 tag: by default one second at a
// constant 128 kbit/s with lame's Info header; with --vbr-without-header, SECONDS of a tone
// with noise bursts in VBR and without a Xing header, which an exact duration must walk.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<char>;

namespace {

void Put32le(std::ofstream& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 440 Hz tone, 16-bit stereo PCM at 44100 Hz; with noise, every other quarter second
// carries pseudo-random noise as well, so a VBR encoder varies its bit rate.
void WriteWav(const fs::path& file, std::uint32_t seconds, bool noise) {
    constexpr std::uint32_t rate = 44100;
    const std::uint32_t frames = rate * seconds, bytes = frames * 4;
    std::uint32_t random = 12345;
    std::ofstream out(file, std::ios::binary);
    out.write("RIFF", 4);
    Put32le(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    Put32le(out, 16);
    out.write("\x01\x00\x02\x00", 4);  // PCM, two channels
    Put32le(out, rate);
    Put32le(out, rate * 4);
    out.write("\x04\x00\x10\x00", 4);  // block align 4, 16 bits
    out.write("data", 4);
    Put32le(out, bytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double sample = 8000 * std::sin(2 * M_PI * 440 * i / rate);
        if (noise && (i / (rate / 4)) % 2 == 1) {
            random = random * 1664525u + 1013904223u;
            sample += static_cast<double>(random >> 20) * 4 - 8192;
        }
        const auto s = static_cast<std::int16_t>(sample);
        const auto u = static_cast<std::uint16_t>(s);
        for (int c = 0; c < 2; ++c) {
            out.put(static_cast<char>(u & 0xFF));
            out.put(static_cast<char>(u >> 8));
        }
    }
}

// seconds == 0: one second at 128 kbit/s with an Info header; otherwise VBR without a header.
Bytes EncodeAudio(const fs::path& scratch, std::uint32_t seconds) {
    const auto wav = scratch / "bench-source.wav", mp3 = scratch / "bench-source.mp3";
    WriteWav(wav, seconds == 0 ? 1 : seconds, seconds != 0);
    const std::string options = seconds == 0 ? "-b 128" : "-V 2 -t";
    const std::string cmd =
        "lame --quiet --noreplaygain " + options + " '" + wav.string() + "' '" + mp3.string() + "'";
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "ploq-bench-tree: lame failed\n");
        std::exit(1);
    }
    std::ifstream in(mp3, std::ios::binary);
    Bytes audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(wav);
    fs::remove(mp3);
    return audio;
}

// ID3v2.3 text frame: ID, 4-byte size, 2 flag bytes, encoding 0, text.
void AddTextFrame(Bytes& tag, const char* id, const std::string& text) {
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    tag.insert(tag.end(), id, id + 4);
    for (int shift = 24; shift >= 0; shift -= 8) tag.push_back(static_cast<char>((size >> shift) & 0xFF));
    tag.push_back(0);
    tag.push_back(0);
    tag.push_back(0);
    tag.insert(tag.end(), text.begin(), text.end());
}

Bytes Id3v2(const std::string& title, const std::string& artist, const std::string& album) {
    Bytes frames;
    AddTextFrame(frames, "TIT2", title);
    AddTextFrame(frames, "TPE1", artist);
    AddTextFrame(frames, "TALB", album);
    AddTextFrame(frames, "TYER", "2024");
    frames.resize(frames.size() + 64, 0);  // padding
    const auto size = static_cast<std::uint32_t>(frames.size());
    // "ID3", version 3.0, flags 0, size as four 7-bit bytes.
    Bytes tag{'I', 'D', '3', 3, 0, 0};
    for (int shift = 21; shift >= 0; shift -= 7) tag.push_back(static_cast<char>((size >> shift) & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// ID3v1: "TAG", title 30, artist 30, album 30, year 4, comment 28, zero, track, genre.
Bytes Id3v1(const std::string& title, const std::string& artist, const std::string& album, int track) {
    Bytes tag(128, 0);
    const auto put = [&tag](std::size_t at, std::size_t width, const std::string& text) {
        for (std::size_t i = 0; i < width && i < text.size(); ++i) tag[at + i] = text[i];
    };
    put(0, 3, "TAG");
    put(3, 30, title);
    put(33, 30, artist);
    put(63, 30, album);
    put(93, 4, "2024");
    tag[126] = static_cast<char>(track & 0xFF);
    tag[127] = 17;  // Rock
    return tag;
}

}  // namespace

int main(int argc, char** argv) {
    long seconds = 0;
    if (argc > 2 && std::string(argv[1]) == "--vbr-without-header") {
        seconds = std::strtol(argv[2], nullptr, 10);
        if (seconds <= 0 || seconds > 3600) {
            std::fprintf(stderr, "ploq-bench-tree: SECONDS must be 1 to 3600\n");
            return 2;
        }
        argv += 2;
        argc -= 2;
    }
    if (argc < 3) {
        std::fprintf(
            stderr,
            "usage: ploq-bench-tree [--vbr-without-header SECONDS] OUT_DIR FILES [FILES_PER_ALBUM]\n");
        return 2;
    }
    const fs::path out = argv[1];
    const long files = std::strtol(argv[2], nullptr, 10);
    const long perAlbum = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 10;
    if (files <= 0 || perAlbum <= 0) {
        std::fprintf(stderr, "ploq-bench-tree: FILES and FILES_PER_ALBUM must be positive\n");
        return 2;
    }
    fs::create_directories(out);
    const Bytes audio = EncodeAudio(out, static_cast<std::uint32_t>(seconds));
    for (long i = 0; i < files; ++i) {
        const long albumNo = i / perAlbum;
        char group[32], folder[64], name[32];
        std::snprintf(group, sizeof group, "Group_%03ld", albumNo / 50);
        std::snprintf(folder, sizeof folder, "Artist_%04ld-Album_%04ld", albumNo, albumNo);
        std::snprintf(name, sizeof name, "%02ld - Track.mp3", i % perAlbum + 1);
        const fs::path dir = out / group / folder;
        if (i % perAlbum == 0) fs::create_directories(dir);
        const std::string artist = "Artist " + std::to_string(albumNo),
                          album = "Album " + std::to_string(albumNo);
        const std::string title = "Track " + std::to_string(i % perAlbum + 1);
        std::ofstream file(dir / name, std::ios::binary);
        const Bytes v2 = Id3v2(title, artist, album),
                    v1 = Id3v1(title, artist, album, static_cast<int>(i % perAlbum + 1));
        file.write(v2.data(), static_cast<std::streamsize>(v2.size()));
        file.write(audio.data(), static_cast<std::streamsize>(audio.size()));
        file.write(v1.data(), static_cast<std::streamsize>(v1.size()));
        if (!file) {
            std::fprintf(stderr, "ploq-bench-tree: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    std::printf("%ld files in %ld albums under %s\n", files, (files + perAlbum - 1) / perAlbum, out.c_str());
    return 0;
}
