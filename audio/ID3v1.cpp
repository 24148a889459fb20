#include "audio/ID3v1.h"

#include <cstddef>

#include "platform/ByteFile.h"

namespace ploq {

// Extended ID3v1 genre numbering; the names keep their traditional spellings
// ("Psychadelic", "Progessive Rock") because tags and other programs use them that way.
const std::array<std::string_view, 148> MusicGenre = {
    // 0-9
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    // 10-19
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    // 20-29
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk",
    // 30-39
    "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    // 40-49
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic",
    // 50-59
    "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock",
    "Comedy", "Cult", "Gangsta",
    // 60-69
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychadelic",
    "Rave", "Showtunes",
    // 70-79
    "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll",
    "Hard Rock",
    // 80-89
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass",
    // 90-99
    "Avantgarde", "Gothic Rock", "Progessive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic",
    // 100-109
    "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove",
    // 110-119
    "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul",
    "Freestyle",
    // 120-129
    "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass",
    "Club-House", "Hardcore",
    // 130-139
    "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover",
    // 140-147
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Trash Metal", "Anime", "JPop",
    "Synthpop"};

namespace {

// The last 128 bytes of the file:
//   0   3  "TAG"
//   3  30  title
//  33  30  artist
//  63  30  album
//  93   4  year
//  97  30  comment; in v1.1 only 28 bytes, then byte 125 = 0 (or space), byte 126 = track
// 127   1  genre number
constexpr std::size_t BlockSize = 128;
constexpr std::size_t TitleAt = 3, ArtistAt = 33, AlbumAt = 63, YearAt = 93, CommentAt = 97;
constexpr std::size_t TextWidth = 30, YearWidth = 4, ShortCommentWidth = 28;
constexpr std::size_t VersionByte = 125, TrackByte = 126, GenreByte = 127;

using Block = std::array<unsigned char, BlockSize>;

// The field's full width as bytes, with bytes 0 to 32 removed from the end only: leading
// spaces and zero bytes followed by other characters stay.
std::string FieldText(const Block& block, std::size_t at, std::size_t width) {
    std::size_t end = at + width;
    while (end > at && block[end - 1] <= 32) --end;
    return std::string(reinterpret_cast<const char*>(block.data() + at), end - at);
}

}  // namespace

void TID3v1::ResetData() {
    FExists = false;
    FTagVersion = 1;
    FTitle.clear();
    FArtist.clear();
    FAlbum.clear();
    FYear.clear();
    FComment.clear();
    FTrack = 0;
    FGenreCode = 255;
}

bool TID3v1::ReadFromFile(const std::string& FileName) {
    ResetData();
    ByteFile file;
    if (!file.open(FileName)) return false;
    return ReadFromFile(file);
}

bool TID3v1::ReadFromFile(ByteFile& file) {
    ResetData();

    Block block{};
    {
        if (!file.isOpen()) return false;
        const std::int64_t length = file.length();
        if (length < static_cast<std::int64_t>(BlockSize)) return false;
        if (!file.seek(length - static_cast<std::int64_t>(BlockSize))) return false;
        if (file.read(block.data(), block.size()) != static_cast<std::int64_t>(BlockSize)) return false;
    }

    // The mark is compared byte for byte: "tag" is no mark.
    if (block[0] != 'T' || block[1] != 'A' || block[2] != 'G') return true;

    FExists = true;
    // v1.1 when the comment's 29th byte is a zero byte followed by a non-zero track, or a space
    // followed by anything but a space.
    const unsigned char b125 = block[VersionByte];
    const unsigned char b126 = block[TrackByte];
    const bool v11 = (b125 == 0 && b126 != 0) || (b125 == 32 && b126 != 32);
    FTagVersion = v11 ? 2 : 1;

    FTitle = FieldText(block, TitleAt, TextWidth);
    FArtist = FieldText(block, ArtistAt, TextWidth);
    FAlbum = FieldText(block, AlbumAt, TextWidth);
    FYear = FieldText(block, YearAt, YearWidth);
    if (v11) {
        FComment = FieldText(block, CommentAt, ShortCommentWidth);
        FTrack = b126;
    } else {
        FComment = FieldText(block, CommentAt, TextWidth);
    }
    FGenreCode = block[GenreByte];
    return true;
}

std::string TID3v1::Genre() const {
    if (FGenreCode < MusicGenre.size()) return std::string(MusicGenre[FGenreCode]);
    return {};
}

}  // namespace ploq
