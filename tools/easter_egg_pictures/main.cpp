// easter_egg_pictures: draws the easter egg's built-in pictures.
//
//   easter_egg_pictures --out <repo>/assets/dev_aruv_ivi_dazo [--side 720] [--sheet sheet.png]
#include <cstdio>
#include <cstdlib>

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include "whale.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription("Draws the easter egg's pictures.");
    cli.addHelpOption();
    cli.addOption({"out", "Folder to write the pictures into.", "dir"});
    cli.addOption({"side", "Side of a card picture in pixels.", "px", "720"});
    cli.addOption({"avatar-side", "Side of the avatar in pixels.", "px", "256"});
    cli.addOption({"sheet", "Also write every picture side by side into this PNG.", "png"});
    cli.process(app);
    if (!cli.isSet("out")) {
        std::fprintf(stderr, "--out is required\n");
        return 2;
    }
    const QDir out(cli.value("out"));
    QDir().mkpath(out.path());
    bool first = true;
    constexpr int THUMB = 240;
    const auto& scenes = eggpics::scenes();
    QImage sheet(THUMB * int(scenes.size()), THUMB, QImage::Format_RGB32);
    QPainter sheet_painter(&sheet);
    int x = 0;
    for (const eggpics::Scene& scene : scenes) {
        const int side = (first ? cli.value("avatar-side") : cli.value("side")).toInt();
        first = false;
        const QString path = out.filePath(scene.file);
        const QImage picture = scene.draw(side);
        if (!picture.save(path, "JPG", 86)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        sheet_painter.drawImage(QRect(x, 0, THUMB, THUMB), picture);
        x += THUMB;
    }
    sheet_painter.end();
    if (cli.isSet("sheet") && !sheet.save(cli.value("sheet"))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(cli.value("sheet")));
        return 1;
    }
    return 0;
}
