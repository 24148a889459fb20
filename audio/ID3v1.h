#pragma once
// The ID3v1 tag: the last 128 bytes of a file when they begin with "TAG".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ploq {

class ByteFile;

// Extended ID3v1 genre numbering, 0 to 147.
extern const std::array<std::string_view, 148> MusicGenre;

class TID3v1 {
public:
    TID3v1() { ResetData(); }

    void ResetData();
    // True when the file's last 128 bytes were read, whether or not they are a tag.
    bool ReadFromFile(const std::string& FileName);
    // The same on a file that is already open (the analysis opens each file once for all readers).
    bool ReadFromFile(ByteFile& file);

    bool Exists() const { return FExists; }
    std::uint8_t TagVersion() const { return FTagVersion; }  // 1 = v1.0, 2 = v1.1
    const std::string& Title() const { return FTitle; }
    const std::string& Artist() const { return FArtist; }
    const std::string& Album() const { return FAlbum; }
    const std::string& Year() const { return FYear; }
    const std::string& Comment() const { return FComment; }
    std::uint8_t Track() const { return FTrack; }
    std::uint8_t GenreCode() const { return FGenreCode; }
    // Name of GenreCode; empty for 148 to 255.
    std::string Genre() const;

private:
    bool FExists = false;
    std::uint8_t FTagVersion = 1;
    std::string FTitle, FArtist, FAlbum, FYear, FComment;
    std::uint8_t FTrack = 0;
    std::uint8_t FGenreCode = 255;
};

}  // namespace ploq
