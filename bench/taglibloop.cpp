// The reference of bench/allformats.sh: a plain loop of TagLib's own file reading over a tree,
// as a program that knows nothing of ours would read it: walk the folders (names beginning
// with "." skipped), and for every regular file a TagLib::FileRef with its audio properties
// (accurate, as the catalogue reads them), its tag's artist and album asked for. Prints the
// number of files TagLib read.
//   ploq-bench-taglibloop FOLDER

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ploq-bench-taglibloop FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    long read = 0;
    unsigned long sink = 0;
    for (auto it = fs::recursive_directory_iterator(argv[1], error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().front() == '.') {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file()) continue;
        TagLib::FileRef file(it->path().c_str(), true, TagLib::AudioProperties::Accurate);
        if (file.isNull() || file.audioProperties() == nullptr) continue;
        ++read;
        sink += static_cast<unsigned long>(file.audioProperties()->lengthInMilliseconds());
        if (file.tag() != nullptr) sink += file.tag()->artist().size() + file.tag()->album().size();
    }
    std::printf("%ld files (%lu)\n", read, sink);
    return 0;
}
