/*
 * Moves the user's choices between the settings file, the Settings struct and the options of a
 * run. LoadSettings lays the file's values over a given set of defaults, and SaveSettings writes
 * them back, leaving out some keys that were never there. The reading options go through
 * kReadingOptions in loading, saving and switching alike. Search paths pass through
 * StoredSearchPath both on loading and on building the run's options.
 */
#include "listing/Settings.h"

#include <cerrno>
#include <sys/stat.h>

#include "listing/FactsCache.h"
#include "platform/CodePage.h"
#include "platform/SettingsPath.h"

namespace ploq {

std::string DefaultSearchPath() {
    return HomeFolder();
}

// Converting twice does no harm: a converted path is valid UTF-8 and returns at the first check.
std::string StoredSearchPath(std::string_view stored) {
    if (IsValidUtf8(stored)) return std::string(stored);
    // A search path may list several folders separated by ";". Only the first is tested: for "a;b"
    // that is "a", and if it exists byte for byte, the whole text is kept unconverted.
    const std::string first(stored.substr(0, stored.find(';')));
    struct stat st {};
    if (first.empty() || ::stat(first.c_str(), &st) == 0) return std::string(stored);
    return AnsiToUtf8(stored);
}

void SetReading(Settings& settings, bool modern) {
    for (const auto& option : kReadingOptions) settings.*option.on = modern;
}

bool IsClassicReading(const Settings& settings) {
    for (const auto& option : kReadingOptions)
        if (settings.*option.on) return false;
    return true;
}

// lstat does not follow links, so a settings file that is a dangling link still counts as present.
// Errors other than ENOENT, such as a folder without access, also mean no first start.
bool IsFirstStart(const std::string& settingsPath) {
    struct stat st {};
    return ::lstat(settingsPath.c_str(), &st) != 0 && errno == ENOENT;
}

Settings FirstStartSettings() {
    Settings settings;
    SetReading(settings, true);
    return settings;
}

Settings LoadSettings(const IniFile& ini, const Settings& present) {
    return LoadSettings(ini.load(), present);
}

// Starts from a copy of present, so whatever the file lacks keeps the value given there, including
// unicode and the other reading options. A missing key therefore reads as off only if present has
// it off.
Settings LoadSettings(const IniValues& ini, const Settings& present) {
    Settings s = present;
    for (std::size_t i = 0; i < kAllFieldCount; ++i) {
        // A width that is missing or no number leaves the field's text untouched (so a field
        // holding "1.5" keeps it), where a default of WidthFromText would turn it into "0".
        if (const auto value = ini.readIntegerValue(kWidthSection, FieldNames[i]))
            s.widths[i] = std::to_string(*value);
    }
    s.cesta = StoredSearchPath(ini.readString(kCommonSection, "cesta", present.cesta));
    s.input = ini.readString(kCommonSection, "input", present.input);
    s.clrlistbfrprocs = ini.readBool(kCommonSection, "clrlistbfrprocs", present.clrlistbfrprocs);
    s.chckaddinfoline = ini.readBool(kCommonSection, "chckaddinfoline", present.chckaddinfoline);
    s.chckround = ini.readBool(kCommonSection, "chckround", present.chckround);
    for (const auto& option : kReadingOptions)
        s.*option.on = ini.readBool(kOptionsSection, option.key, present.*option.on);
    s.cache = ini.readBool(kOptionsSection, kCacheKey, present.cache);
    return s;
}

// The folders come first, since a file cannot be created in a missing one.
void SaveSettings(IniFile& ini, const Settings& settings) {
    CreateParentFolders(ini.path());
    for (std::size_t i = 0; i < kAllFieldCount; ++i) {
        // The widths of the modern fields join a file once their option is on.
        if (i >= kFieldCount && !settings.allformats && !ini.readValue(kWidthSection, FieldNames[i]))
            continue;
        ini.writeInteger(kWidthSection, FieldNames[i], WidthFromText(settings.widths[i]));
    }
    ini.writeString(kCommonSection, "cesta", settings.cesta);
    ini.writeString(kCommonSection, "input", settings.input);
    ini.writeBool(kCommonSection, "clrlistbfrprocs", settings.clrlistbfrprocs);
    ini.writeBool(kCommonSection, "chckaddinfoline", settings.chckaddinfoline);
    ini.writeBool(kCommonSection, "chckround", settings.chckround);
    for (const auto& option : kReadingOptions) {
        const bool on = settings.*option.on;
        // An option that is off is written only over an existing key; without this, a key left at
        // 1 would turn it on again at the next load.
        if (on || ini.readValue(kOptionsSection, option.key)) ini.writeBool(kOptionsSection, option.key, on);
    }
    // The mirror case: the cache is on by default, so off must be written, and on only replaces a
    // key already there.
    if (!settings.cache || ini.readValue(kOptionsSection, kCacheKey))
        ini.writeBool(kOptionsSection, kCacheKey, settings.cache);
}

ListerOptions ListerOptionsFrom(const Settings& settings) {
    ListerOptions options;
    options.searchPath = StoredSearchPath(settings.cesta);
    // The conversion depends on the text mode in force at this moment, and settings.unicode is not
    // applied here.
    options.lineTemplate = TextFromStoredBytes(settings.input);
    options.widths = settings.widths;
    options.clearList = settings.clrlistbfrprocs;
    options.addInfoLine = settings.chckaddinfoline;
    options.roundSize = settings.chckround;
    options.modernTags = settings.moderntags;
    options.exactDuration = settings.exactduration;
    options.allFormats = settings.allformats;
    // With the cache off, factsCache keeps the default of ListerOptions.
    if (settings.cache) options.factsCache = FactsCachePath();
    return options;
}

}  // namespace ploq
