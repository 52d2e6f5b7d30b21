// How long the GUI thread stalls while the image drawer opens a folder of
// generated pictures and the user scrolls through all of them: a 1 ms
// precise timer on the GUI thread records the longest gap between its
// ticks, from the opening until every card's picture has been decoded.
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0) {
            pictures = std::atoi(argv[i + 1]);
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

    QElapsedTimer clock;
    qint64 last_tick = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last_tick);
        last_tick = now;
    });

    bool loaded = false;
    QObject::connect(drawer, &pet::settings::ImagePreviewDrawer::loaded, [&] { loaded = true; });
    clock.start();
    ticker.start();
    // The opening itself is measured as a stall too.
    drawer->open_directory(folder.path());
    last_tick = clock.nsecsElapsed();
    longest = std::max(longest, last_tick);

    const auto* flow = drawer->flow;
    QScrollBar* bar = drawer->scroll->verticalScrollBar();
    QTimer scroller;
    scroller.setInterval(30);
    QObject::connect(&scroller, &QTimer::timeout, [&] {
        if (loaded && !flow->building()) {
            bar->setValue(std::min(bar->maximum(), bar->value() + drawer->scroll->height() / 2));
        }
    });
    scroller.start();
    const int expected = pictures;
    while (flow->decoded_count() < expected) {
        app.processEvents(QEventLoop::AllEvents, 5);
        if (clock.elapsed() > 300000) {
            std::printf("gave up after 300 s with %d of %d decoded\n", flow->decoded_count(),
                        expected);
            return 1;
        }
    }
    std::printf("%d pictures listed, built and decoded in %.0f ms\n", expected,
                clock.nsecsElapsed() / 1e6);
    std::printf("longest GUI-thread stall: %.1f ms\n", longest / 1e6);
    return 0;
}
