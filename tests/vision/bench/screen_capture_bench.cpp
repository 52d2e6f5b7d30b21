// The cost of one look's screenshot on its worker thread: capture_screen_bytes
// (grab, downscale to 768 px, JPEG quality 70) on the display it runs on,
// and the downscale and encoding alone of a synthetic 1920x1080 desktop
// (gradients, text-like stripes and flat panels, as a screen holds).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include "pet/vision/screen_capture.h"

namespace {

QImage synthetic_desktop() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 1920, 1080);
    sky.setColorAt(0, QColor(30, 60, 120));
    sky.setColorAt(1, QColor(200, 120, 60));
    painter.fillRect(image.rect(), sky);
    painter.fillRect(200, 100, 1200, 800, QColor(250, 250, 250));
    for (int y = 130; y < 880; y += 18) {
        for (int x = 230; x < 1370; x += 9) {
            if ((x * 7 + y * 13) % 5 != 0) {
                painter.fillRect(x, y, 6, 10, QColor(40, 40, 40));
            }
        }
    }
    painter.fillRect(0, 1040, 1920, 40, QColor(20, 20, 24));
    return image;
}

void report(const char* name, int rounds, const std::function<std::size_t()>& run) {
    std::vector<double> ms;
    std::size_t bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        bytes = run();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-34s median %7.1f ms  max %7.1f ms  (%zu bytes)\n", name, ms[ms.size() / 2],
                ms.back(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QGuiApplication app(argc, argv);
    const QImage desktop = synthetic_desktop();
    report("downscale + encode 1920x1080", rounds,
           [&] { return std::size_t(pet::vision::encode_for_vision(desktop).size()); });
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        std::printf("screen %dx%d\n", size.width(), size.height());
        report("capture_screen_bytes", rounds,
               [] { return std::size_t(pet::vision::capture_screen_bytes().size()); });
    } else {
        std::printf("no X11 display: the grab is not timed\n");
    }
    return 0;
}
