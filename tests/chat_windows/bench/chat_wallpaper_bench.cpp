// What a repaint of the modern chat window's wallpaper costs the GUI thread
// once its scaled copy is cached (every repaint while the window keeps its
// size), next to the first paint after a resize, which scales the picture
// again. The panel is that of a 960×700 window and of a large 1600×1200
// one; the picture is each shipped theme's wallpaper, with its scrim.
// Proposed target: a warm repaint of the default window under 4 ms.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "pet/base/json_dialect.h"
#include "pet/chat_windows/chat_themes.h"
#include "pet/chat_windows/modern_chat_wallpaper.h"
#include "tests/support/bench_figures.h"

namespace {

using pet::chat_windows::modern::ChatWallpaper;

double median_ms(int rounds, const std::function<void()>& once) {
    return pet::test::measure_rounds(rounds, [&](int) { once(); }).median_ms;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const int rounds = pet::test::rounds_argument(argc, argv, 60, 3);
    const pet::json::Json crops = pet::json::Json::object();
    std::printf("%-14s %-10s %12s %12s\n", "theme", "panel", "warm ms", "resize ms");
    for (const QSize panel : {QSize(946, 686), QSize(1586, 1186)}) {
        for (const auto& theme : pet::chat_windows::chat_themes()) {
            const std::string value = "builtin:" + std::string(theme.id);
            ChatWallpaper wallpaper;
            wallpaper.resolve([&](std::string_view key, const pet::json::Json& fallback) {
                return key == "modern_chat_background" ? pet::json::Json(value) : fallback;
            });
            if (!wallpaper.shown()) {
                std::printf("%-14s missing picture\n", value.c_str());
                return 1;
            }
            QImage window(panel + QSize(14, 14), QImage::Format_ARGB32_Premultiplied);
            const QRect target(QPoint(7, 7), panel);
            auto paint = [&](const QRect& at) {
                QPainter painter(&window);
                wallpaper.paint(painter, at, crops);
            };
            paint(target);
            const double warm = median_ms(rounds, [&] { paint(target); });
            // Alternate between two sizes so that every paint scales again.
            bool wide = false;
            const double resize = median_ms(std::max(3, rounds / 6), [&] {
                wide = !wide;
                paint(target.adjusted(0, 0, wide ? -1 : 0, 0));
            });
            std::printf("%-14s %4dx%-5d %12.3f %12.3f\n", std::string(theme.id).c_str(),
                        panel.width(), panel.height(), warm, resize);
        }
    }
    return 0;
}
