#pragma once
// The user's choices that survive a restart: the twelve widths, the search path, the
// template and the three options, as the settings file "ploq.ini" stores them. The window and
// ploqmaker-cli share this model, so both read the same file the same way.
//
//   [scize]    artist album year genre comment duration bitrate filelength chanelmode
//              samplerate encoder drive      (integers)
//   [common]   cesta (text), input (text), clrlistbfrprocs chckaddinfoline chckround (0/1)
//   [ploqmaker] unicode moderntags exactduration allformats (0/1), each written only once it
//              is on or present, so a classic user's file stays as it always was; the width of
//              "%T" (format, in [scize]) likewise only with all formats on or once present;
//              cache (0/1, absent = on), written only once it is off or present
//
// The options of [ploqmaker] together are the modern reading (kReadingOptions); all of them off
// is the classic reading, byte for byte the described program. A settings file without their
// keys means classic; only a first start, with no settings file at all, turns them on.

#include <array>
#include <string>
#include <string_view>

#include "listing/AlbumLister.h"
#include "listing/Fields.h"
#include "platform/IniFile.h"

namespace ploq {

inline constexpr std::string_view kWidthSection = "scize";
inline constexpr std::string_view kCommonSection = "common";
// The extended options; a missing key is off, so files from before read as the classic mode.
inline constexpr std::string_view kOptionsSection = "ploqmaker";
// The facts cache's key in kOptionsSection; a missing key is on: the cache changes no list.
inline constexpr std::string_view kCacheKey = "cache";

// The first-start search path: the user's home folder, as the file system's bytes.
std::string DefaultSearchPath();

struct Settings {
    WidthTexts widths = DefaultWidthTexts();           // the width fields' texts
    std::string cesta = DefaultSearchPath();           // search path, the file system's bytes
    std::string input = std::string(DefaultTemplate);  // line template, ANSI
    bool clrlistbfrprocs = true;                       // clear list before process
    bool chckaddinfoline = false;                      // add info line
    bool chckround = false;                            // round size
    bool unicode = false;                              // unicode list (UTF-8)
    bool moderntags = false;                           // all tag versions
    bool exactduration = false;                        // exact durations
    bool allformats = false;                           // all audio formats
    bool cache = true;                                 // remember what was read (the facts cache)
};

// The options of the modern reading, one entry each: its key in [ploqmaker] (absent = off) and
// its member of Settings. Reading and writing the file, a first start, the window's classic
// switch and the command line's --classic and --modern all go through this table, so an option
// that joins it is on for a new user and switched with the others.
struct ReadingOption {
    std::string_view key;
    bool Settings::*on;
};
inline constexpr std::array kReadingOptions = {
    ReadingOption{"unicode", &Settings::unicode},
    ReadingOption{"moderntags", &Settings::moderntags},
    ReadingOption{"exactduration", &Settings::exactduration},
    ReadingOption{"allformats", &Settings::allformats},
};

// Every option of the modern reading on (modern) or off (the classic reading).
void SetReading(Settings& settings, bool modern);
// No option of the modern reading is on.
bool IsClassicReading(const Settings& settings);

// Whether a start with this settings file is a first start: nothing is there by that name. A
// file that is there but cannot be read, or holds no keys, is no first start: it keeps meaning
// the classic reading.
bool IsFirstStart(const std::string& settingsPath);

// What a new user starts with: the described first-start values with the modern reading on.
Settings FirstStartSettings();

// A search path (or a history entry) as stored: the file system's bytes. Files written before
// paths were kept as bytes hold the ANSI code page's text instead; such a text (no valid UTF-8,
// and its first folder does not exist as it stands) is converted to the file system's UTF-8.
std::string StoredSearchPath(std::string_view stored);

// Reads every entry in the file's order (widths, cesta, input, the three options). present
// gives the defaults: a missing or unreadable width leaves that width's text as it is. The file
// is read once (IniFile::load); one larger than 16 MiB throws FileTooLargeError.
Settings LoadSettings(const IniFile& ini, const Settings& present);
Settings LoadSettings(const IniValues& ini, const Settings& present);

// Writes every entry in the same order; a width text that is not a whole number is written
// as 0. Creates the file's folder when it is missing. Throws PlatformError "Unable to write to
// <path>" at the first entry that cannot be written; later entries are then not written.
void SaveSettings(IniFile& ini, const Settings& settings);

// The make-list command's options as the window would run it with these settings: the search
// path as file-system bytes, the template as the core's text (TextFromStoredBytes: set the text
// mode first), "clear list before process" as stored, the facts cache at FactsCachePath() when
// it is on.
ListerOptions ListerOptionsFrom(const Settings& settings);

}  // namespace ploq
