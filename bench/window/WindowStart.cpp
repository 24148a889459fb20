// Times the window's start with the settings that PLOQ_SETTINGS names: from before the window is
// made to the end of its activation step (settings, folder history and presets read, the window
// shown), as a user waits for it.
//   bench_window_start
// prints the milliseconds and the entries of the two drop-down lists; the peak memory comes from
// the caller (/usr/bin/time, farm-bench).

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <cstdio>

#include "app/ploq.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    Tploqhlavni window;
    QString error;
    window.showErrorBox = [&error](const QString& text) { error = text; };
    window.showOnStart();
    const QString loaded = QStringLiteral("DUVIz2 loaded successfully");
    while (!window.statusText().startsWith(loaded) && error.isEmpty() && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // What the window shows is painted before the user sees it.
    QCoreApplication::processEvents();
    const qint64 ms = clock.elapsed();
    const auto* history = window.findChild<QComboBox*>(QStringLiteral("cesta"));
    const auto* presets = window.findChild<QComboBox*>(QStringLiteral("input"));
    std::printf("window start: %lld ms, %d history entries, %d presets%s%s\n", static_cast<long long>(ms),
                history ? history->count() : -1, presets ? presets->count() : -1,
                error.isEmpty() ? "" : ", error: ", qPrintable(error));
    return 0;
}
