/*
 * Gives tag sources their fixed names, finds a source from such a name, and interprets compilation
 * values. The reverse lookup compares against TagSourceName itself, so each spelling stands in one
 * place.
 */
#include "audio/FileFacts.h"

namespace ploq {

std::string_view TagSourceName(TagSource source) {
    switch (source) {
        case TagSource::id3v1:
            return "ID3v1";
        case TagSource::id3v22:
            return "ID3v2.2";
        case TagSource::id3v23:
            return "ID3v2.3";
        case TagSource::id3v24:
            return "ID3v2.4";
        case TagSource::ape:
            return "APEv2";
        case TagSource::other:
            return "other";
        case TagSource::vorbis:
            return "Vorbis comment";
        case TagSource::mp4:
            return "MP4";
        case TagSource::asf:
            return "ASF";
        case TagSource::riffInfo:
            return "RIFF INFO";
        case TagSource::none:
            break;
    }
    return "";
}

// Names outside the list, "other" among them, come back as TagSource::other, and only the empty
// name gives none. A new source must join this list too, or its name reads back as other.
TagSource TagSourceFromName(std::string_view name) {
    for (const TagSource source :
         {TagSource::id3v1, TagSource::id3v22, TagSource::id3v23, TagSource::id3v24, TagSource::ape,
          TagSource::vorbis, TagSource::mp4, TagSource::asf, TagSource::riffInfo})
        if (TagSourceName(source) == name) return source;
    return name.empty() ? TagSource::none : TagSource::other;
}

bool CompilationValue(std::string_view text) {
    // "00" and "0 0" give false; "10" gives true at its first character.
    return text.find_first_not_of("0 ") != std::string_view::npos;
}

}  // namespace ploq
