// chat_wallpapers: draws the chat windows' built-in wallpapers.
//
//   chat_wallpapers --out <repo>/assets/chat [--width 1920 --height 1080] [--sheet sheet.png]
#include <cstdio>
#include <cstdlib>

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include "pet/chat_windows/chat_themes.h"
#include "wallpaper_scenes.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription("Draws the chat windows' built-in wallpapers.");
    cli.addHelpOption();
    cli.addOption({"out", "Folder to write the pictures into.", "dir"});
    cli.addOption({"width", "Width of a wallpaper in pixels.", "px", "1920"});
    cli.addOption({"height", "Height of a wallpaper in pixels.", "px", "1080"});
    cli.addOption({"quality", "JPEG quality.", "0-100", "84"});
    cli.addOption({"sheet", "Also write every wallpaper in a grid into this PNG.", "png"});
    cli.process(app);
    if (!cli.isSet("out")) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    const QSize size(cli.value("width").toInt(), cli.value("height").toInt());
    if (size.width() < 64 || size.height() < 64) {
        std::fprintf(stderr, "the size is too small\n");
        return 2;
    }
    const QDir out(cli.value("out"));
    QDir().mkpath(out.path());
    const auto& themes = pet::chat_windows::chat_themes();
    const QSize thumb(480, 270);
    QImage sheet(thumb.width() * 3, thumb.height() * ((int(themes.size()) + 2) / 3),
                 QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter sheet_painter(&sheet);
    int index = 0;
    for (const pet::chat_windows::ChatTheme& theme : themes) {
        const QImage picture = chatwalls::draw_wallpaper(theme, size);
        const QString path = out.filePath(QString::fromUtf8(theme.file.data(), theme.file.size()));
        if (picture.isNull() || !picture.save(path, "JPG", cli.value("quality").toInt())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        sheet_painter.drawImage(
            QRect(QPoint((index % 3) * thumb.width(), (index / 3) * thumb.height()), thumb),
            picture);
        ++index;
    }
    sheet_painter.end();
    if (cli.isSet("sheet") && !sheet.save(cli.value("sheet"))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(cli.value("sheet")));
        return 1;
    }
    return 0;
}
