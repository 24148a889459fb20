/*
 * Finds a label by comparing device numbers, not names. The path leads to a device number, the
 * mount table may add the number of the block device behind it, and the by-label folder is then
 * searched for a link to one of these. The link's name, decoded, is the label.
 */
#include "platform/VolumeLabel.h"

#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "platform/MountTable.h"

namespace ploq {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string DecodeLabelName(std::string_view name) {
    std::string label;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // An incomplete or malformed escape is copied as it stands. In "A\x20B" the digits 2 and 0
        // give 2 * 16 + 0 = 32, a space, so the result is "A B".
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && HexDigit(name[i + 2]) >= 0 &&
            HexDigit(name[i + 3]) >= 0) {
            label += static_cast<char>(HexDigit(name[i + 2]) * 16 + HexDigit(name[i + 3]));
            i += 3;
        } else {
            label += name[i];
        }
    }
    return label;
}

std::string VolumeLabel(const std::string& path) {
    return VolumeLabel(path, "/dev/disk/by-label", "/proc/self/mountinfo");
}

std::string VolumeLabel(const std::string& path, const std::string& byLabelFolder,
                        const std::string& mountInfoFile) {
    std::string existing = path.empty() ? std::string("/") : path;
    struct stat st {};
    // Each failed stat, whatever its reason, drops the last name, so "/a/b" is followed by "/a"
    // and then "/". If even "/" fails, there is no label.
    while (::stat(existing.c_str(), &st) != 0) {
        if (existing == "/" || existing.empty()) return {};
        const auto slash = existing.rfind('/');
        existing = slash == 0 || slash == std::string::npos ? std::string("/") : existing.substr(0, slash);
    }
    // The block devices that may carry the label: the file's own device, and the source
    // device of its mount (btrfs and others give their files a device number of their own).
    std::vector<dev_t> devices{st.st_dev};
    for (const auto& mount : ReadMountTable(mountInfoFile)) {
        // Sources that are no path, such as "tmpfs", name no device node to look at.
        if (mount.device != st.st_dev || mount.source.empty() || mount.source.front() != '/') continue;
        struct stat source {};
        // For a device node, st_rdev is the device it stands for; st_dev would be the file system
        // holding the node.
        if (::stat(mount.source.c_str(), &source) == 0 && S_ISBLK(source.st_mode))
            devices.push_back(source.st_rdev);
    }
    DIR* dir = ::opendir(byLabelFolder.c_str());
    if (dir == nullptr) return {};
    std::string label;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat target {};
        const std::string link = byLabelFolder + "/" + entry->d_name;
        if (::stat(link.c_str(), &target) != 0 || !S_ISBLK(target.st_mode)) continue;
        bool match = false;
        for (auto device : devices) match = match || target.st_rdev == device;
        if (match) {
            label = DecodeLabelName(entry->d_name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

}  // namespace ploq
