// How long the GUI thread stalls while the image drawer opens a folder of
// generated pictures and the user scrolls through all of them: a 1 ms
// precise timer on the GUI thread records the longest gap between its
// ticks, from the opening until every card's picture has been decoded.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "pet/settings/image_preview_drawer.h"
#include "pet/settings/masonry_flow.h"

namespace {

qint64 thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Pictures of camera-like sizes and several aspects, each a little
// different so that no encoder shortcut makes decoding trivial.
void write_pictures(const QString& folder, int count) {
    const QSize sizes[] = {{1600, 1200}, {1200, 1600}, {1920, 1080}, {1000, 1000}, {800, 2000}};
    for (int i = 0; i < count; ++i) {
        QImage picture(sizes[i % 5], QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 37) % 360, 160, 220));
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::black, 9));
        for (int line = 0; line < 12; ++line) {
            painter.drawLine(0, line * 97 + i % 50, picture.width(), line * 131);
        }
        painter.end();
        picture.save(QStringLiteral("%1/picture-%2.jpg").arg(folder).arg(i, 4, 10, QChar('0')),
                     "JPG", 85);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int pictures = 500;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0) {
            pictures = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("writing %d pictures...\n", pictures);
    write_pictures(folder.path(), pictures);

    QWidget host;
    host.resize(1200, 800);
    host.show();
    auto* drawer = new pet::settings::ImagePreviewDrawer(&host);

    // The settings window has drawn its Chinese texts long before a drawer
    // opens: load the fonts and the drawer's empty state first, so that a
    // first font load is not counted as the drawer's stall.
    QTemporaryDir empty;
    bool warmed = false;
    QObject::connect(drawer, &pet::settings::ImagePreviewDrawer::loaded, [&] { warmed = true; });
    drawer->open_directory(empty.path());
    while (!warmed) {
        app.processEvents(QEventLoop::AllEvents, 5);
    }
    app.processEvents();
    QObject::disconnect(drawer, nullptr, nullptr, nullptr);

    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 longest = 0;
    // The GUI thread's own CPU time over the same gaps: on a loaded machine
    // a long gap can be time the thread spent waiting for a core.
    qint64 last_cpu = thread_cpu_ns();
    qint64 longest_busy = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = thread_cpu_ns();
        longest = std::max(longest, now - last_tick);
        longest_busy = std::max(longest_busy, cpu - last_cpu);
        last_tick = now;
        last_cpu = cpu;
    });
    bool loaded = false;
    QObject::connect(drawer, &pet::settings::ImagePreviewDrawer::loaded, [&] { loaded = true; });
    const auto* flow = drawer->flow;
    QScrollBar* bar = drawer->scroll->verticalScrollBar();
    QTimer scroller;
    scroller.setInterval(30);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if (loaded && !flow->building()) {
            bar->setValue(std::min(bar->maximum(), bar->value() + drawer->scroll->height() / 2));
        }
    });

    // Round 1 opens the drawer afresh; later rounds open the folder again,
    // which also replaces every card.
    std::vector<double> stalls;
    std::vector<double> busy;
    for (int round = 1; round <= rounds; ++round) {
        loaded = false;
        longest = 0;
        longest_busy = 0;
        clock.start();
        ticker.start();
        scroller.start();
        drawer->open_directory(folder.path());
        // The opening itself counts as a stall too.
        last_tick = clock.nsecsElapsed();
        longest = std::max(longest, last_tick);
        last_cpu = thread_cpu_ns();
        while (!loaded || flow->building() || flow->decoded_count() < pictures) {
            app.processEvents(QEventLoop::AllEvents, 5);
            if (clock.elapsed() > 300000) {
                std::printf("gave up after 300 s with %d of %d decoded\n", flow->decoded_count(),
                            pictures);
                return 1;
            }
        }
        ticker.stop();
        scroller.stop();
        stalls.push_back(longest / 1e6);
        busy.push_back(longest_busy / 1e6);
        std::printf(
            "round %d: %d pictures listed, built and decoded in %.0f ms; longest "
            "GUI-thread stall %.1f ms (longest busy %.1f ms)\n",
            round, pictures, clock.nsecsElapsed() / 1e6, longest / 1e6, longest_busy / 1e6);
        bar->setValue(0);
    }
    std::sort(stalls.begin(), stalls.end());
    std::sort(busy.begin(), busy.end());
    std::printf("longest GUI-thread stall: median %.1f ms, worst %.1f ms over %d rounds\n",
                stalls[stalls.size() / 2], stalls.back(), rounds);
    std::printf("of which the GUI thread was busy: median %.1f ms, worst %.1f ms\n",
                busy[busy.size() / 2], busy.back());
    return 0;
}
