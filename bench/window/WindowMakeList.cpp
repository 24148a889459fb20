// Times the window's make-list command on a folder tree: the real window, shown, its button's
// handler run the way a click runs it (status texts painted while the walk goes on, the list
// put into the list box at the end).
//   bench_window_makelist TREE [RUNS]
// prints one line per run and the fastest: milliseconds and the row count.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/ploq.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_window_makelist TREE [RUNS]\n");
        return 2;
    }
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 5;

    Tploqhlavni window;
    window.showErrorBox = [](const QString& text) { std::fprintf(stderr, "error: %s\n", qPrintable(text)); };
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not exposed\n");
    window.findChild<QComboBox*>(QStringLiteral("cesta"))->setEditText(args.at(1));

    std::vector<qint64> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        window.makelistspdbtnClick();
        // The list box lays out and paints what it got before the user sees the result.
        QCoreApplication::processEvents();
        times.push_back(clock.elapsed());
        std::printf("run %d: %lld ms, %s\n", i + 1, static_cast<long long>(times.back()),
                    qPrintable(window.statusText()));
    }
    std::printf("window make-list: %lld ms (fastest of %d)\n",
                static_cast<long long>(*std::min_element(times.begin(), times.end())), runs);
    return 0;
}
