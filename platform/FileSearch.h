#pragma once
// Synchronous folder walk that reports every entry whose name matches a mask, the way the
// make-list command needs it:
//  - the location holds one or more folders separated by ";", each made absolute lexically
//    against the current folder ("." and ".." resolved, symbolic links not); an empty entry
//    means the current folder, a single ";" at the end is ignored, and entries naming the
//    same path (compared exactly) are searched once, in the order given;
//  - within a folder, first every matching entry in the order the directory listing returns
//    them, then every subfolder in that order, each walked completely before the next;
//  - the mask ("*" and "?") ignores letter case; names beginning with "." are skipped; a
//    folder whose name matches is reported and also walked;
//  - Folder is the absolute path without a trailing "/", except the root "/";
//  - an exception thrown by the found handler stops the walk and is swallowed; the complete
//    handler fires once at the end in every case.
// The walk never hangs and never loops: entries are reported, never opened; each directory
// (device and inode) is walked at most once per run, so symbolic link cycles end; folders
// that cannot be read are skipped; kernel pseudo file systems are never entered. The walk
// keeps its own stack and a bounded number of open descriptors, so any depth works.
// What it could not read it tells the unreadable handler, once each, and goes on without it.
// Texts are the file system's own bytes.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ploq {

// Something the walk, or whoever reads what it found, could not read.
struct Unreadable {
    enum class Kind {
        location,  // a folder of the location that does not exist or is no folder
        folder,    // a folder that could not be opened, read or entered
        file,      // a matching entry that could not be opened or read
    };
    Kind kind = Kind::folder;
    std::string path;    // the file system's bytes
    int error = 0;       // the system's error number
    std::string reason;  // the system's text for it (SystemReason): ANSI

    Unreadable(Kind theKind, std::string thePath, int theError);
};

// One reported entry; the references are valid only during the found handler.
struct FoundEntry {
    const std::string& folder;
    const std::string& name;
    // A path that opens the entry during the handler: Folder/Name, or a short path through
    // the open folder when Folder/Name is too long for the system.
    const std::string& openPath;
    // A regular file (after following a symbolic link). FIFOs, sockets, devices and folders
    // are reported too but must not be opened as files.
    bool regularFile;
    // The entry's folder can be listed but not entered, and was reported unreadable: the entry
    // cannot be opened, and needs no report of its own.
    bool folderUnreadable = false;
    // The entry's folder, open during the handler (name is relative to it); -1 when not at hand.
    int folderFd = -1;
};

// A folder opened ahead of the walk (FileSearch::onOpenFolder), as the walk may take it.
struct FolderAhead {
    int fd = -1;  // the descriptor, which the walk takes; -1: not opened ahead
    // What fstat gave for it, when it was asked already.
    struct stat status {};
    bool statusTaken = false;
    // Whether the folder may be entered (fstatat of "." in it was not refused), when asked.
    bool entryChecked = false;
    bool entryRefused = false;
    // Its whole listing as getdents64 gave it (records one after another), when it was read;
    // empty: the walk lists the descriptor from its start.
    std::vector<char> listing;
};

// An open of a folder that takes this long went to the device (a share, a cold disk); one in
// memory takes microseconds.
inline constexpr std::chrono::milliseconds kFolderOpenWaited{1};

class FileSearch {
public:
    using FoundHandler = std::function<void(const FoundEntry&)>;
    using CompleteHandler = std::function<void()>;
    using UnreadableHandler = std::function<void(const Unreadable&)>;
    using SubfoldersHandler = std::function<void(const std::string& folder, std::uint64_t device,
                                                 const std::vector<std::string>& names, bool openWaited)>;
    using OpenFolderHandler = std::function<void(const std::string& path, FolderAhead& ahead)>;

    FileSearch();
    ~FileSearch();
    FileSearch(const FileSearch&) = delete;
    FileSearch& operator=(const FileSearch&) = delete;

    // The masks a name must match (any of them) to be reported.
    void setMask(std::string mask) { masks_ = {std::move(mask)}; }
    void setMasks(std::vector<std::string> masks) { masks_ = std::move(masks); }
    const std::vector<std::string>& masks() const { return masks_; }

    // Throws FindFileError when the text holds "*" or "?": the text (as ANSI), a line feed,
    // a carriage return and "location cannot to be contained wildcards". Nothing is walked
    // and the previous location stays.
    void setLocation(std::string_view location);
    // The folders the walk will search, absolute, distinct, in order.
    const std::vector<std::string>& folders() const { return folders_; }

    FoundHandler onFound;
    CompleteHandler onComplete;
    // A location that does not exist or is no folder, a folder that cannot be opened, read or
    // entered (each folder once, by device and inode), a matching entry whose type cannot be
    // had (a dangling link). An exception it throws ends the walk like one of onFound.
    UnreadableHandler onUnreadable;
    // Told, once a folder's entries were reported and before the first of its subfolders is
    // walked, the folder (Folder, short enough to open), the device it is on (st_dev) and the
    // names of its subfolders, in the order they will be walked: someone may read them ahead of
    // the walk. openWaited: the walk's own open of the folder waited for its device (a share, a
    // cold disk). An exception it throws is ignored.
    SubfoldersHandler onSubfolders;
    // Asked, before the walk opens one of those subfolders itself, for a descriptor of it that
    // was opened ahead (Folder, short enough to open), with what is known of it: the walk takes
    // it and checks it is the folder it would open itself, then takes what came with it as its
    // own; none (fd -1) and the walk opens the folder. An exception it throws ends the walk like
    // one of onFound.
    OpenFolderHandler onOpenFolder;
    // When set, the walk checks it before every entry and folder and ends (the complete
    // handler still fires) once it reads true; another thread may set it at any time.
    const std::atomic<bool>* cancel = nullptr;

    // Walks every folder and returns after the complete handler: true when the walk went to its
    // end, false when the found handler's error or a cancel request ended it.
    bool start();

private:
    std::vector<std::string> masks_ = {"*.mp3"};
    std::vector<std::string> folders_;
};

// The path of an entry named name in folder (a Folder as the walk gives it): Folder/Name, or
// /Name in the root.
std::string PathInFolder(std::string_view folder, std::string_view name);

// The mask rule: "*" any run of bytes, "?" one byte, ASCII letters without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);

// path made absolute against currentFolder (itself absolute), "." and ".." removed, no
// trailing "/" except for the root.
std::string MakeAbsolutePath(std::string_view path, std::string_view currentFolder);

// The folders of a location text (without the wildcard check), made absolute against
// currentFolder, duplicates removed.
std::vector<std::string> SplitLocation(std::string_view location, std::string_view currentFolder);

// The process's current folder; empty when it cannot be had (for example, deleted).
std::string CurrentFolder();

// True for the kernel pseudo file systems the walk never enters (proc, sysfs, devtmpfs,
// devpts, cgroup, cgroup2, debugfs, tracefs, securityfs), by statfs type or mount type.
bool IsPseudoFileSystemType(std::int64_t statfsType);
bool IsPseudoFileSystemName(std::string_view mountType);

}  // namespace ploq
