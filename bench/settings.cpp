// Times the settings load inside the process: LoadSettings over one ploq.ini, the best of five
// runs, or the error that refused the file.
//   ploq-bench-settings FILE

#include <chrono>
#include <cstdio>
#include <exception>

#include "listing/Settings.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ploq-bench-settings FILE\n", stderr);
        return 2;
    }
    double best = -1;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        try {
            const ploq::Settings settings = ploq::LoadSettings(ploq::IniFile(argv[1]), ploq::Settings{});
            (void)settings;
        } catch (const std::exception& e) {
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%.6f refused: %s\n", s, e.what());
            return 0;
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (best < 0 || s < best) best = s;
    }
    std::printf("%.6f loaded\n", best);
    return 0;
}
