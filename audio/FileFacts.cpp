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
        case TagSource::none:
            break;
    }
    return "";
}

TagSource TagSourceFromName(std::string_view name) {
    for (const TagSource source :
         {TagSource::id3v1, TagSource::id3v22, TagSource::id3v23, TagSource::id3v24, TagSource::ape})
        if (TagSourceName(source) == name) return source;
    return name.empty() ? TagSource::none : TagSource::other;
}

}  // namespace ploq
