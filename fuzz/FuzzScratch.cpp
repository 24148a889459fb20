#include "FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "FuzzCheck.h"

namespace ploq::fuzz {
namespace {

struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        // In memory where we can: on a disk file system (ext4) every replacing write of the
        // settings file waits for the disk, and the fuzzer would run a hundred inputs a second.
        std::string name = "/dev/shm/ploq-fuzz-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) {
            name = (std::filesystem::temp_directory_path() / "ploq-fuzz-XXXXXX").string();
            Require(mkdtemp(name.data()) != nullptr, "a scratch folder can be made");
        }
        path = name;
    }
    // A crash leaves the folder for the input's post-mortem; a normal end (the time is up)
    // tidies it.
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    std::string path = folder.path + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr, "the scratch file can be created");
    Require(size == 0 || std::fwrite(data, 1, size, f) == size, "the input can be written");
    Require(std::fclose(f) == 0, "the input can be written");
    return path;
}

}  // namespace ploq::fuzz
