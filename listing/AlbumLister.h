#pragma once
// The make-list command without any widget: walks the search path, reads every audio file the
// options take ("*.mp3" in the classic reading), folds each folder's files into an Album, writes
// its line into a ListText and reports status texts.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "listing/Album.h"
#include "listing/Fields.h"
#include "listing/ListText.h"
#include "listing/RunTotals.h"
#include "platform/FileSearch.h"

namespace ploq {

struct ListerOptions {
    std::string searchPath;    // as typed: folders separated by ";", file-system bytes (UTF-8)
    std::string lineTemplate;  // ANSI
    WidthTexts widths = DefaultWidthTexts();
    bool clearList = true;       // "clear list before process"
    bool addInfoLine = false;    // "add info line"
    bool roundSize = false;      // "round size"
    bool modernTags = false;     // "all tag versions": names from ID3v2.2/2.3/2.4, APEv2, ID3v1
    bool exactDuration = false;  // "exact durations": the audio's length, tags excluded
    bool allFormats = false;     // "all audio formats": every format a reader takes, not only MP3
    // Said after what a classic run could not show: the count of characters that the code page
    // could not hold, the albums with tags that the classic readers skip, and those whose
    // estimated durations count a cover picture.
    std::string replacementHint = "tick 'unicode list' to keep them";
    std::string skippedTagsHint = "turn on \"all tag versions\"";
    std::string tagInDurationHint = "turn on \"exact durations\"";
    // How many files are read at once: 0 as many as the disk rewards (a few on a warm cache,
    // more when the files come from a device or a share), 1 one at a time, by the walk itself.
    // The list, the status texts and every report are the same whatever the number.
    unsigned jobs = 0;
    // The facts cache file (listing/FactsCache.h): files whose entry matches are not read, the
    // others' facts are stored. Empty: no cache is read or written. The list is the same.
    std::string factsCache;
    // Every file is read and its entry in the facts cache written anew.
    bool refreshCache = false;
};

// How a run ended.
enum class RunEnd { completed, stopped };

// Receives the status texts (ANSI) of a run as they happen, and what the user should be told
// about the run besides them (a line cut at its bound), once each, after the last status text.
// unreadable() is told, as the walk meets it, each location, folder and file that could not be
// read (see FileSearch::onUnreadable; a file whose folder was told is not told again). The list
// is the same whether anybody listens: an unreadable file still counts, with its empty facts.
// A run calls its sink on the thread that runs it; a sink that shows what it gets elsewhere
// (a window) collects it under a lock.
class ListerSink {
public:
    virtual ~ListerSink() = default;
    virtual void status(const std::string& text) = 0;
    // The status text of the entry a run takes next: "processing #NUMBER: NAME" (name in the
    // file system's bytes). A sink that shows few of them overrides this to make the text only
    // for the ones it shows.
    virtual void processing(std::int64_t number, const std::string& name);
    virtual void warning(const std::string& text) { (void)text; }
    virtual void unreadable(const Unreadable& entry) { (void)entry; }
    // Each album as its line is appended to the list, before the run's sort.
    virtual void album(const Album& album) { (void)album; }
    // After each analysed entry: the entries and album folders of the run so far, and the
    // entry's folder (file-system bytes).
    virtual void progress(std::int64_t files, std::int64_t folders, const std::string& folder) {
        (void)files;
        (void)folders;
        (void)folder;
    }
    // At the end of every run, stopped ones too, after its last status text and warnings: the
    // album lines it made and what they hold.
    virtual void totals(const RunTotals& totals) { (void)totals; }
};

// "2 folders and 1 file could not be read" (locations that do not exist count as folders);
// empty when nothing was unreadable.
std::string UnreadableNote(std::size_t folders, std::size_t files);

class AlbumLister {
public:
    AlbumLister(ListText& list, ListerSink& sink);
    ~AlbumLister();
    AlbumLister(const AlbumLister&) = delete;
    AlbumLister& operator=(const AlbumLister&) = delete;

    // Runs the whole command. A search path with "*" or "?" throws FindFileError (see
    // platform/FileSearch.h) after the list was cleared when clearList is set.
    // cancel: a stop request, read between entries and folders (and in the block loop of a frame
    // count): once it reads true the walk ends, the album being read is dropped, and the lines
    // made so far are sorted as at the end of a run; the run ends with the status "stopped after
    // N files" instead of the row count, and without the info line. Any thread may set it, a
    // signal handler too (a lock-free atomic).
    // An error during the walk (no memory for a line, a reader's failure) ends the run: it is
    // thrown once the workers have ended, and the list holds what was made before it.
    RunEnd run(const ListerOptions& options, const std::atomic<bool>* cancel = nullptr);

    // Whether run() keeps its albums (for the records, the page and the window's table); off
    // by default, so that a run that only needs lines costs nothing more.
    void keepAlbums(bool keep) { keepAlbums_ = keep; }
    // The last run's albums that have a line, in the order of the sorted list.
    const std::vector<Album>& albums() const { return albums_; }
    std::vector<Album> takeAlbums() { return std::move(albums_); }

private:
    struct State;
    ListText& list_;
    ListerSink& sink_;
    std::unique_ptr<State> state_;
    bool keepAlbums_ = false;
    std::vector<Album> albums_;
};

}  // namespace ploq
