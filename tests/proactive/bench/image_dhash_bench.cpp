// The change hash of a 1920x1080 window crop, as the capture worker makes
// it for every frame: median and worst of N rounds.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pet/proactive/image_dhash.h"

int main(int argc, char** argv) {
    int rounds = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    QImage crop(1920, 1080, QImage::Format_RGB32);
    {
        QPainter painter(&crop);
        QLinearGradient sky(0, 0, 1920, 1080);
        sky.setColorAt(0, QColor(30, 60, 120));
        sky.setColorAt(1, QColor(200, 120, 60));
        painter.fillRect(crop.rect(), sky);
        painter.fillRect(200, 100, 1200, 800, QColor(250, 250, 250));
    }
    std::vector<double> us;
    std::uint64_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        sink += pet::proactive::image_dhash(crop);
        us.push_back(double(timer.nsecsElapsed()) / 1e3);
    }
    std::sort(us.begin(), us.end());
    std::printf("image_dhash 1920x1080 RGB32   median %8.1f us  max %8.1f us  (sum %016llx)\n",
                us[us.size() / 2], us.back(), static_cast<unsigned long long>(sink));
    return 0;
}
