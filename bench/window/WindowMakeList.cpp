// Times the window's make-list command on a folder tree: the real window, shown, its button's
// handler run the way a click runs it (the walk on its worker thread, lines and status texts
// shown at every tick, the sorted list put into the list box at the end); then the stop: from
// the stop request to the run's end, for runs stopped part way.
//   bench_window_makelist TREE [RUNS]
// prints one line per run, the fastest make-list and the slowest stop.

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
        window.waitForListing();
        // The list box lays out and paints what it got before the user sees the result.
        QCoreApplication::processEvents();
        times.push_back(clock.elapsed());
        std::printf("run %d: %lld ms, %s\n", i + 1, static_cast<long long>(times.back()),
                    qPrintable(window.statusText()));
    }
    std::printf("window make-list: %lld ms (fastest of %d)\n",
                static_cast<long long>(*std::min_element(times.begin(), times.end())), runs);

    std::vector<double> stops;
    for (int i = 0; i < runs; ++i) {
        window.makelistspdbtnClick();
        // Part way into the walk, the window live meanwhile.
        QTest::qWait(150 + 40 * i);
        if (!window.isListing()) {
            std::printf("stop %d: the run had ended before the stop request\n", i + 1);
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        window.stopListing();
        window.waitForListing();
        stops.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        std::printf("stop %d: %.1f ms, %s\n", i + 1, stops.back(), qPrintable(window.statusText()));
    }
    if (!stops.empty())
        std::printf("window stop latency: %.1f ms (slowest of %zu)\n",
                    *std::max_element(stops.begin(), stops.end()), stops.size());
    return 0;
}
