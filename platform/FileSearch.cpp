#include "platform/FileSearch.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

#include "platform/CodePage.h"
#include "platform/Errors.h"
#include "platform/MountTable.h"

namespace ploq {

bool IsPseudoFileSystemType(std::int64_t statfsType) {
    switch (statfsType) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
            return true;
        default:
            return false;
    }
}

bool IsPseudoFileSystemName(std::string_view mountType) {
    for (std::string_view name :
         {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "debugfs", "tracefs", "securityfs"})
        if (mountType == name) return true;
    return false;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // The usual mask, "*" and an ending ("*.mp3"), asked for every name the walk finds.
    if (mask.size() > 1 && mask[0] == '*' && mask.find_first_of("*?", 1) == std::string_view::npos) {
        const std::string_view ending = mask.substr(1);
        if (name.size() < ending.size()) return false;
        const std::string_view end = name.substr(name.size() - ending.size());
        for (std::size_t i = 0; i < ending.size(); ++i)
            if (lower(end[i]) != lower(ending[i])) return false;
        return true;
    }
    // Greedy match with one backtrack point: the last "*" seen and where its run ended.
    std::size_t n = 0, m = 0;
    std::size_t starMask = std::string_view::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || lower(mask[m]) == lower(name[n]))) {
            ++m;
            ++n;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::string PathInFolder(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path != "/") path += '/';
    return path.append(name);
}

std::string MakeAbsolutePath(std::string_view path, std::string_view currentFolder) {
    std::vector<std::string_view> parts;
    const auto add = [&parts](std::string_view text) {
        std::size_t i = 0;
        while (i <= text.size()) {
            auto end = text.find('/', i);
            if (end == std::string_view::npos) end = text.size();
            const auto part = text.substr(i, end - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = end + 1;
        }
    };
    if (path.empty() || path.front() != '/') add(currentFolder);
    add(path);
    if (parts.empty()) return "/";
    std::string out;
    for (auto part : parts) {
        out += '/';
        out += part;
    }
    return out;
}

std::vector<std::string> SplitLocation(std::string_view location, std::string_view currentFolder) {
    if (!location.empty() && location.back() == ';') location.remove_suffix(1);
    std::vector<std::string> folders;
    std::size_t i = 0;
    for (;;) {
        auto end = location.find(';', i);
        if (end == std::string_view::npos) end = location.size();
        const auto entry = location.substr(i, end - i);
        // A relative entry needs the current folder; without one it names nothing.
        if (!(currentFolder.empty() && (entry.empty() || entry.front() != '/'))) {
            auto folder = MakeAbsolutePath(entry, currentFolder);
            bool seen = false;
            for (const auto& f : folders) seen = seen || f == folder;
            if (!seen) folders.push_back(std::move(folder));
        }
        if (end == location.size()) break;
        i = end + 1;
    }
    return folders;
}

std::string CurrentFolder() {
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::char_traits<char>::length(buffer.c_str()));
            // Linux marks a current folder outside the process's root this way.
            if (buffer.empty() || buffer.front() != '/') return {};
            return buffer;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

Unreadable::Unreadable(Kind theKind, std::string thePath, int theError)
    : kind(theKind), path(std::move(thePath)), error(theError), reason(SystemReason(theError)) {}

FileSearch::FileSearch() = default;
FileSearch::~FileSearch() = default;

void FileSearch::setLocation(std::string_view location) {
    if (location.find_first_of("*?") != std::string_view::npos)
        throw FindFileError(FileNameToText(location) + "\n\rlocation cannot to be contained wildcards");
    folders_ = SplitLocation(location, CurrentFolder());
}

namespace {

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
    std::size_t operator()(const FolderId& id) const {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(id.inode) * 0x9E3779B97F4A7C15ULL ^
                                          static_cast<std::uint64_t>(id.device));
    }
};

// One run of the walk over all folders of the location: the folders already walked are
// remembered across them.
class Walker {
public:
    Walker(const std::vector<std::string>& masks, const FileSearch::FoundHandler& onFound,
           const FileSearch::UnreadableHandler& onUnreadable,
           const FileSearch::SubfoldersHandler& onSubfolders,
           const FileSearch::OpenFolderHandler& onOpenFolder, const std::atomic<bool>* cancel)
        : masks_(masks),
          onFound_(onFound),
          onUnreadable_(onUnreadable),
          onSubfolders_(onSubfolders),
          onOpenFolder_(onOpenFolder),
          cancel_(cancel) {}
    ~Walker() {
        for (auto& frame : stack_) closeFrame(frame);
    }
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    void walk(const std::string& root);
    // A descriptor of the subfolder name of parentFd (the top frame, on parentDevice) opened
    // ahead, with its status taken, or -1 (ahead then holds nothing). listedInode: the inode the
    // parent's listing gave for name (0: none).
    int openedAhead(int parentFd, dev_t parentDevice, const std::string& name, ino_t listedInode,
                    FolderAhead& ahead);
    bool stopped() const { return stopped_; }

private:
    // A folder on the way down from the location's folder to the one being walked.
    struct Frame {
        int fd = -1;  // closed when too many are open, or when no subfolder is left to open
        FolderId id{};
        std::size_t pathLength = 0;  // its Folder is path_.substr(0, pathLength)
        std::string name;            // its name in its parent
        std::vector<std::string> subfolders;
        std::vector<ino_t> subfolderInodes;  // as the listing gave them (a link's: its target's)
        std::size_t next = 0;
        bool reported = false;          // told the unreadable handler (it can be listed, not entered)
        bool openWaited = false;        // the walk's own open of it waited for the device
        std::vector<char> listing;      // its listing read ahead (getdents64 records), until scanned
        signed char entryRefused = -1;  // known ahead whether it can be entered (-1: not known)
    };

    // Descriptors kept open at most; deeper trees reopen folders on the way back up.
    static constexpr std::size_t kMaxOpenFolders = 64;
    // A folder's listing is read this many bytes at a time.
    static constexpr std::size_t kListingBytes = 32 * 1024;

    // known: what fstat of fd gave, when it was just asked.
    bool admit(int fd, FolderId& id, const struct stat* known = nullptr);
    bool isPseudo(int fd, dev_t device);
    void scan(Frame& frame);
    bool onEntry(Frame& frame, const char* name, unsigned char type, ino_t inode,
                 const std::string& separator);
    void push(int fd, const FolderId& id, const std::string& name);
    void pop();
    bool reopen(std::size_t index);
    int openVerified(int parentFd, const char* name, const FolderId& id);
    void limitOpen();
    std::string pathOf(const std::string& name) const { return PathInFolder(path_, name); }
    void report(Unreadable::Kind kind, std::string path, int error);
    void unreadableFolder(int parentFd, const std::string& name, std::string path, int error, bool location);
    // A cancel request ends the walk as a found handler's error does.
    bool cancelled() {
        if (cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) stopped_ = true;
        return stopped_;
    }
    void closeFrame(Frame& frame) {
        if (frame.fd < 0) return;
        ::close(frame.fd);
        frame.fd = -1;
        --open_;
    }

    const std::vector<std::string>& masks_;
    const FileSearch::FoundHandler& onFound_;
    const FileSearch::UnreadableHandler& onUnreadable_;
    const FileSearch::SubfoldersHandler& onSubfolders_;
    const FileSearch::OpenFolderHandler& onOpenFolder_;
    const std::atomic<bool>* cancel_;
    std::vector<Frame> stack_;
    std::string path_;      // Folder of the top frame
    std::string name_;      // name of the entry being reported
    std::string openPath_;  // path that opens it
    std::vector<char> listing_;
    std::unordered_set<FolderId, FolderIdHash> walked_;
    std::unordered_set<FolderId, FolderIdHash> unreadable_;  // folders reported, never walked
    std::unordered_map<dev_t, bool> pseudoDevices_;
    std::optional<std::vector<MountEntry>> mounts_;
    std::size_t open_ = 0;
    bool stopped_ = false;
};

bool Walker::isPseudo(int fd, dev_t device) {
    const auto known = pseudoDevices_.find(device);
    if (known != pseudoDevices_.end()) return known->second;
    bool pseudo = false;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        const auto type = static_cast<std::int64_t>(fs.f_type);
        pseudo = IsPseudoFileSystemType(type);
        // devtmpfs reports the type of tmpfs or ramfs; only the mount table tells them apart.
        if (!pseudo && (type == TMPFS_MAGIC || type == static_cast<std::int64_t>(RAMFS_MAGIC))) {
            if (!mounts_) mounts_ = ReadMountTable();
            for (const auto& mount : *mounts_)
                if (mount.device == device && IsPseudoFileSystemName(mount.type)) pseudo = true;
        }
    }
    pseudoDevices_.emplace(device, pseudo);
    return pseudo;
}

// Takes fd; keeps it open only when the folder is to be walked.
bool Walker::admit(int fd, FolderId& id, const struct stat* known) {
    struct stat st {};
    if (known != nullptr)
        st = *known;
    else if (::fstat(fd, &st) != 0)
        st.st_mode = 0;
    if (!S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    id = FolderId{st.st_dev, st.st_ino};
    if (isPseudo(fd, st.st_dev) || !walked_.insert(id).second) {
        ::close(fd);
        return false;
    }
    return true;
}

int Walker::openVerified(int parentFd, const char* name, const FolderId& id) {
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_dev != id.device || st.st_ino != id.inode) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens the folder of stack_[index] again: by its path when that is short enough, else one
// step at a time from the nearest open folder above it (when ".." could not give it). Each
// step checks that it reached the same folder as before, so a tree changed meanwhile is not
// mistaken for the one walked.
bool Walker::reopen(std::size_t index) {
    Frame& frame = stack_[index];
    if (frame.pathLength < PATH_MAX) {
        frame.fd = openVerified(AT_FDCWD, path_.substr(0, frame.pathLength).c_str(), frame.id);
    } else {
        // Start from the nearest folder above that is open or has a short enough path (the
        // location's own folder always has one).
        std::size_t from = index;
        while (from > 0 && stack_[from - 1].fd < 0 && stack_[from - 1].pathLength >= PATH_MAX) --from;
        if (from == 0) return false;
        const Frame& base = stack_[from - 1];
        bool owned = base.fd < 0;
        int fd = owned ? openVerified(AT_FDCWD, path_.substr(0, base.pathLength).c_str(), base.id) : base.fd;
        for (std::size_t k = from; k <= index && fd >= 0; ++k) {
            const int next = openVerified(fd, stack_[k].name.c_str(), stack_[k].id);
            if (owned) ::close(fd);
            fd = next;
            owned = true;
        }
        frame.fd = fd;
    }
    if (frame.fd < 0) return false;
    ++open_;
    limitOpen();
    return true;
}

// Closes the open folders nearest the top of the tree, never the one being walked: those are
// needed last, and the way back up reaches them through "..".
void Walker::limitOpen() {
    for (std::size_t k = 0; open_ > kMaxOpenFolders && k + 1 < stack_.size(); ++k) closeFrame(stack_[k]);
}

void Walker::push(int fd, const FolderId& id, const std::string& name) {
    if (!name.empty()) {
        if (path_ != "/") path_ += '/';
        path_ += name;
    }
    Frame frame;
    frame.fd = fd;
    frame.id = id;
    frame.pathLength = path_.size();
    frame.name = name;
    stack_.push_back(std::move(frame));
    ++open_;
    limitOpen();
}

// On the way back up, a folder whose path is too long to open again gets its descriptor
// through ".." of the one below it (checked to be the same folder: ".." of a folder reached
// through a symbolic link is elsewhere). Each level passes it on to the next, so any depth
// works with a bounded number of descriptors.
void Walker::pop() {
    Frame& child = stack_.back();
    if (stack_.size() >= 2) {
        Frame& parent = stack_[stack_.size() - 2];
        if (parent.fd < 0 && child.fd >= 0 && parent.pathLength >= PATH_MAX) {
            parent.fd = openVerified(child.fd, "..", parent.id);
            if (parent.fd >= 0) ++open_;
        }
    }
    closeFrame(child);
    stack_.pop_back();
    path_.resize(stack_.empty() ? 0 : stack_.back().pathLength);
}

void Walker::report(Unreadable::Kind kind, std::string path, int error) {
    if (!onUnreadable_ || stopped_) return;
    try {
        onUnreadable_(Unreadable(kind, std::move(path), error));
    } catch (...) {
        stopped_ = true;  // as an error of the found handler
    }
}

// A folder that did not open: told once, also when another path leads to it again.
void Walker::unreadableFolder(int parentFd, const std::string& name, std::string path, int error,
                              bool location) {
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, 0) == 0) {
        const FolderId id{st.st_dev, st.st_ino};
        if (walked_.count(id) != 0 || !unreadable_.insert(id).second) return;
    }
    const bool missing = location && (error == ENOENT || error == ENOTDIR);
    report(missing ? Unreadable::Kind::location : Unreadable::Kind::folder, std::move(path), error);
}

// One entry of a folder's listing: reported when its name matches, noted when it is a folder.
// False once the walk is to end.
bool Walker::onEntry(Frame& frame, const char* name, unsigned char type, ino_t inode,
                     const std::string& separator) {
    if (name[0] == '.') return true;
    bool isFolder = type == DT_DIR;
    bool isRegular = type == DT_REG;
    int statError = 0;
    if (type == DT_UNKNOWN || type == DT_LNK) {
        // Symbolic links count as what they point to; a folder reached twice is walked once.
        struct stat st {};
        if (::fstatat(frame.fd, name, &st, 0) == 0) {
            isFolder = S_ISDIR(st.st_mode);
            isRegular = S_ISREG(st.st_mode);
            inode = st.st_ino;
        } else {
            statError = errno;
        }
    }
    if (std::any_of(masks_.begin(), masks_.end(),
                    [&name](const std::string& mask) { return MatchesMask(name, mask); })) {
        // A link to nothing, or in a loop: an entry all the same, one that cannot be read.
        if (statError != 0 && !frame.reported)
            report(Unreadable::Kind::file, path_ + separator + name, statError);
        if (stopped_) return false;
        name_ = name;
        if (path_.size() + separator.size() + name_.size() < PATH_MAX) {
            // Made in place: the texts keep their memory from one file to the next.
            openPath_.assign(path_);
            openPath_ += separator;
            openPath_ += name_;
        } else {
            openPath_ = "/proc/self/fd/" + std::to_string(frame.fd) + "/" + name_;
        }
        try {
            if (onFound_) onFound_(FoundEntry{path_, name_, openPath_, isRegular, frame.reported, frame.fd});
        } catch (...) {
            // The found handler's error ends the walk without a message.
            stopped_ = true;
            return false;
        }
    }
    if (isFolder) {
        frame.subfolders.emplace_back(name);
        frame.subfolderInodes.push_back(inode);
    }
    return true;
}

void Walker::scan(Frame& frame) {
    // A folder that may be read but not entered (no search right) lists its names, but none of
    // them opens: told once, here, and not for each of its entries.
    struct stat self {};
    if (frame.entryRefused >= 0 ? frame.entryRefused == 1
                                : ::fstatat(frame.fd, ".", &self, 0) != 0 && errno == EACCES) {
        frame.reported = true;
        report(Unreadable::Kind::folder, path_, EACCES);
    }
    const auto unreadable = [&](int error) {
        if (!frame.reported) report(Unreadable::Kind::folder, path_, error);
        frame.reported = true;
    };
    const std::string separator = path_ == "/" ? "" : "/";
    // Each record of a listing's bytes, in order.
    const auto entries = [&](const char* bytes, std::size_t size) {
        for (std::size_t offset = 0; offset < size && !stopped_;) {
            const auto* entry = reinterpret_cast<const dirent64*>(bytes + offset);
            if (entry->d_reclen == 0) break;
            offset += entry->d_reclen;
            if (cancelled()) break;
            if (!onEntry(frame, entry->d_name, entry->d_type, static_cast<ino_t>(entry->d_ino), separator))
                break;
        }
    };
    if (!frame.listing.empty()) {
        // Listed ahead: the listing the walk would read itself, a moment earlier.
        const std::vector<char> listing = std::move(frame.listing);
        frame.listing = {};
        if (!cancelled()) entries(listing.data(), listing.size());
    } else {
        // The listing is read straight from the folder's own descriptor: the subfolders and the
        // files' checks are reached through it, never through its position.
        if (listing_.empty()) listing_.resize(kListingBytes);
        for (;;) {
            if (cancelled()) break;
            const long got = ::getdents64(frame.fd, listing_.data(), listing_.size());
            if (got <= 0) {
                if (got < 0) unreadable(errno);
                break;
            }
            entries(listing_.data(), static_cast<std::size_t>(got));
            if (stopped_) break;
        }
    }
    if (onSubfolders_ && !frame.subfolders.empty() && !frame.reported && !stopped_ &&
        path_.size() < PATH_MAX) {
        try {
            onSubfolders_(path_, static_cast<std::uint64_t>(frame.id.device), frame.subfolders,
                          frame.openWaited);
        } catch (...) {
            // Only a chance to read ahead: the walk goes on without it.
        }
    }
}

int Walker::openedAhead(int parentFd, dev_t parentDevice, const std::string& name, ino_t listedInode,
                        FolderAhead& ahead) {
    if (!onOpenFolder_) return -1;
    const std::string path = pathOf(name);
    if (path.size() >= PATH_MAX) return -1;
    try {
        onOpenFolder_(path, ahead);
    } catch (...) {
        stopped_ = true;  // as an error of the found handler
        if (ahead.fd >= 0) ::close(ahead.fd);
        ahead = FolderAhead{};
        return -1;
    }
    if (ahead.fd < 0) return -1;
    // Opened by its path: the folder the walk would open itself, unless the tree changed since.
    // The one the parent's listing names, on the parent's device, is; otherwise (a mount, a
    // file system whose listings give other numbers, a change) the entry is asked.
    struct stat here {};
    if ((ahead.statusTaken || ::fstat(ahead.fd, &ahead.status) == 0) &&
        ((listedInode != 0 && ahead.status.st_dev == parentDevice && ahead.status.st_ino == listedInode) ||
         (::fstatat(parentFd, name.c_str(), &here, 0) == 0 && ahead.status.st_dev == here.st_dev &&
          ahead.status.st_ino == here.st_ino)))
        return ahead.fd;
    ::close(ahead.fd);
    ahead = FolderAhead{};
    return -1;
}

void Walker::walk(const std::string& root) {
    if (cancelled()) return;
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        const int error = errno;
        unreadableFolder(AT_FDCWD, root, root, error, true);
        return;
    }
    FolderId rootId{};
    if (!admit(rootFd, rootId)) return;
    path_ = root;
    push(rootFd, rootId, std::string());
    scan(stack_.back());
    while (!stack_.empty() && !cancelled()) {
        Frame& top = stack_.back();
        if (top.next >= top.subfolders.size()) {
            pop();
            continue;
        }
        const ino_t listedInode = top.next < top.subfolderInodes.size() ? top.subfolderInodes[top.next] : 0;
        const std::string name = std::move(top.subfolders[top.next++]);
        if (top.fd < 0 && !reopen(stack_.size() - 1)) {
            top.next = top.subfolders.size();
            continue;
        }
        FolderAhead ahead;
        int fd = openedAhead(top.fd, top.id.device, name, listedInode, ahead);
        const bool takenAhead = fd >= 0;
        if (stopped_) break;
        bool openWaited = false;
        int openError = 0;
        if (fd < 0) {
            const auto start = std::chrono::steady_clock::now();
            fd = ::openat(top.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            openError = fd < 0 ? errno : 0;
            openWaited = std::chrono::steady_clock::now() - start >= kFolderOpenWaited;
        }
        // In a folder that cannot be entered no subfolder opens: the folder was told already.
        if (fd < 0 && !top.reported) unreadableFolder(top.fd, name, pathOf(name), openError, false);
        if (top.next == top.subfolders.size()) {
            // Nothing more to open from here: free the descriptor and the names now.
            closeFrame(top);
            top.subfolders = {};
            top.subfolderInodes = {};
            top.next = 0;
        }
        FolderId id{};
        if (fd < 0 || !admit(fd, id, takenAhead ? &ahead.status : nullptr)) continue;
        push(fd, id, name);
        stack_.back().openWaited = openWaited;
        stack_.back().listing = std::move(ahead.listing);
        if (ahead.entryChecked) stack_.back().entryRefused = ahead.entryRefused ? 1 : 0;
        scan(stack_.back());
    }
    while (!stack_.empty()) {
        closeFrame(stack_.back());
        stack_.pop_back();
    }
}

}  // namespace

bool FileSearch::start() {
    bool completed = true;
    {
        Walker walker(masks_, onFound, onUnreadable, onSubfolders, onOpenFolder, cancel);
        for (const auto& folder : folders_) {
            walker.walk(folder);
            if (walker.stopped()) {
                completed = false;
                break;
            }
        }
    }
    if (onComplete) onComplete();
    return completed;
}

}  // namespace ploq
