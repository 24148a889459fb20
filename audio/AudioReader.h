#pragma once
// The seam where a format plugs in. Each format has one reader: it says which file names it
// takes and which first bytes are its own, and reads an open file into FileFacts. The walk's
// masks come from the readers and the options; the lister, the window and the command line
// never name a format.
//
// To add a format: write a class derived from AudioReader (its own .cpp in audio/, reading
// through ByteFile within the file's bounds, never throwing), and add it to the table in
// AudioReader.cpp.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/FileFacts.h"

namespace ploq {

class ByteFile;

struct ReadOptions {
    bool allTagVersions = false;  // "all tag versions": every tag version, not the classic two
    bool exactDuration = false;   // "exact durations": the audio's own length, tags excluded
    bool allFormats = false;      // "all audio formats": every reader's files, not only MP3 files
    // Ends a long read (a frame count) early once it reads true; any thread may set it.
    const std::atomic<bool>* cancel = nullptr;
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    // The format as the catalogue names it ("MP3").
    virtual std::string_view format() const = 0;
    // The file name extensions it takes, lower case, without the dot; the first is the one the
    // classic reading walks for.
    virtual std::span<const std::string_view> extensions() const = 0;
    // Whether a file's first bytes are this format's (a file whose name says otherwise).
    virtual bool recognises(std::span<const std::uint8_t> head) const = 0;
    // Reads an open file into facts, which start out reset. Reads stay within the file; nothing
    // is thrown but std::bad_alloc.
    virtual void read(ByteFile& file, const ReadOptions& options, FileFacts& facts) const = 0;
};

// Every reader, the MP3 reader first: the one the classic reading uses for every file.
std::span<const AudioReader* const> AudioReaders();

// The masks the walk takes files by: "*.mp3" in the classic reading, every reader's
// extensions with all formats.
std::vector<std::string> FileMasks(bool allFormats);

// The reader for a file name by its extension (letter case ignored) among the readers the
// options allow; null when none takes it.
const AudioReader* ReaderForName(std::string_view name, bool allFormats);

// Opens path (unless file is open already: an entry the walk opened) and reads it with the reader
// its name chooses; with all formats, a file in which that reader finds no audio is read by the
// reader that recognises its first bytes, if any. The file is left open for the caller to close
// (it keeps the object between entries, with its buffers). facts.error tells a failed open or
// read.
void ReadAudioFile(ByteFile& file, const std::string& path, std::string_view name, const ReadOptions& options,
                   FileFacts& facts);

}  // namespace ploq
