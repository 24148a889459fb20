#pragma once
// The label of the file system that holds a folder, from the mount table and the
// /dev/disk/by-label links. Never opens a device and never waits for a medium.

#include <string>
#include <string_view>

namespace ploq {

// Label (file-system bytes) of the file system holding path, an absolute path; when it does
// not exist, of the nearest folder above it that does. Empty when there is no label or it
// cannot be found.
std::string VolumeLabel(const std::string& path);

// The same with the places to look in given (tests).
std::string VolumeLabel(const std::string& path, const std::string& byLabelFolder,
                        const std::string& mountInfoFile);

// A /dev/disk/by-label name as a label: udev writes bytes it does not allow as "\xHH".
std::string DecodeLabelName(std::string_view name);

}  // namespace ploq
