// The floor of the make-list benchmark: walks the tree as the make-list command does (files
// matching *.mp3 before subfolders, names beginning with "." skipped) and opens, reads the same
// blocks of and closes every file: the last 128 bytes (ID3v1), the first 10 (ID3v2 header), 3458
// bytes after the ID3v2 tag and 3458 bytes before the end. Nothing is analysed.
//   ploq-bench-floor FOLDER

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool IsMp3(const char* name) {
    std::string n(name);
    if (n.size() < 4) return false;
    std::string ext = n.substr(n.size() - 4);
    for (auto& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".mp3";
}

long long g_files = 0, g_bytes = 0;

void ReadBlocks(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        static unsigned char block[3458];
        const std::int64_t length = st.st_size;
        ssize_t n = 0;
        if (length >= 128) n += ::pread(fd, block, 128, length - 128);
        n += ::pread(fd, block, 10, 0);
        std::int64_t tagSize = 0;
        if (block[0] == 'I' && block[1] == 'D' && block[2] == '3')
            tagSize = 10 + ((block[6] & 0x7F) << 21 | (block[7] & 0x7F) << 14 | (block[8] & 0x7F) << 7 |
                            (block[9] & 0x7F));
        n += ::pread(fd, block, sizeof block, tagSize);
        if (length - 3458 - 128 >= 0) n += ::pread(fd, block, sizeof block, length - 3458 - 128);
        g_bytes += n;
    }
    ::close(fd);
    ++g_files;
}

void Walk(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> subfolders;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string path = folder + "/" + e->d_name;
        if (IsMp3(e->d_name)) ReadBlocks(path);
        if (e->d_type == DT_DIR) subfolders.push_back(path);
    }
    ::closedir(dir);
    for (const auto& sub : subfolders) Walk(sub);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ploq-bench-floor FOLDER\n");
        return 2;
    }
    Walk(argv[1]);
    std::printf("%lld files, %lld bytes read\n", g_files, g_bytes);
    return 0;
}
