#pragma once
// The mount table of this process (/proc/self/mountinfo): which file system type and which
// source device every mounted device number belongs to.

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace ploq {

struct MountEntry {
    dev_t device = 0;        // the st_dev of files on this mount
    std::string mountPoint;  // unescaped
    std::string type;        // "ext4", "devtmpfs", ...
    std::string source;      // "/dev/sda1", "tmpfs", ... unescaped
};

// Entries of a mountinfo file, in file order; empty when it cannot be read. Lines that do not
// parse are left out.
std::vector<MountEntry> ReadMountTable(const std::string& file = "/proc/self/mountinfo");

// One mountinfo line; false when it does not parse.
bool ParseMountInfoLine(std::string_view line, MountEntry& entry);

}  // namespace ploq
