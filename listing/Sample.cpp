#include "listing/Sample.h"

namespace ploq {

const TemplateValues& SampleValues() {
    static const TemplateValues values{{"Smashing Pumpkins", "Greatest Hits", "2001", "Alt. Rock",
                                        "check out " + std::string(kLyricsSite) + " for lyrics", "0:04:23",
                                        "192", "6", "Stereo", "44100", "Lame 3.89", "MP3#2"},
                                       "Shiva",
                                       "Smashing_Pumpkins_-_01_-_Shiva.mp3"};
    return values;
}

const TemplateValues& ColumnNames() {
    static const TemplateValues values{{"artist", "album", "year", "genre", "comment", "duration", "bitrate",
                                        "file length", "chanel mode", "sample rate", "encoder", "label"},
                                       "title",
                                       "file name"};
    return values;
}

std::string PreviewLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut) {
    return ExpandSampleLine(lineTemplate, SampleValues(), widths, cut);
}

std::string HeaderLine(std::string_view lineTemplate, const WidthTexts& widths, bool* cut) {
    return ExpandSampleLine(lineTemplate, ColumnNames(), widths, cut);
}

}  // namespace ploq
