// character_generator: draws the built-in character "vurodadu" and writes
// its clips and sidecars.
//
//   character_generator --out <repo>/assets/characters/vurodadu [--jobs N] [--only NAME...]
//   character_generator --contact-sheet sheet.png [--frame-share 0.5]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <QCommandLineParser>
#include <QGuiApplication>

#include "animation.h"
#include "contact_sheet.h"
#include "encoder.h"
#include "sidecars.h"

using namespace chargen;

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription("Draws and encodes the built-in character's animations.");
    cli.addHelpOption();
    cli.addOption({"out", "Character folder to write (holds manifest.json and videos/).", "dir"});
    cli.addOption({"jobs", "Clips encoded in parallel.", "n", "8"});
    cli.addOption({"only", "Encode only this animation (repeatable).", "name"});
    cli.addOption({"crf", "VP9 quality (higher is smaller).", "crf", "36"});
    cli.addOption({"ffmpeg", "ffmpeg executable.", "path", "ffmpeg"});
    cli.addOption(
        {"contact-sheet", "Write a labelled PNG with one frame of each animation.", "png"});
    cli.addOption({"frame-share", "Which frame the contact sheet shows, 0..1.", "share", "0.5"});
    cli.addOption({"preview", "Write full-size frames of the --only animations.", "png"});
    cli.addOption({"steps", "Frames per animation in the preview.", "n", "4"});
    cli.addOption(
        {"check-rest", "Report clips whose first or last frame differs from the idle pose."});
    cli.process(app);

    if (cli.isSet("check-rest")) {
        // Every one-shot clip starts and ends on the idle pose so that
        // chained clips show no jump.
        const auto& specs = all_animations();
        const QImage rest = render_frame(specs.front(), 0);
        int bad = 0;
        for (const AnimationSpec& s : specs) {
            if (s.loops) {
                continue;
            }
            const double first = changed_share(rest, render_frame(s, 0));
            const double last = changed_share(rest, render_frame(s, s.frames - 1));
            if (first > 0 || last > 0) {
                ++bad;
                std::printf("%s first %.5f last %.5f\n", qPrintable(s.name), first, last);
            }
        }
        return bad == 0 ? 0 : 1;
    }

    if (cli.isSet("preview")) {
        const QString err =
            write_preview(cli.value("preview"), cli.values("only"), cli.value("steps").toInt());
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        return 0;
    }

    if (cli.isSet("contact-sheet")) {
        const QString err =
            write_contact_sheet(cli.value("contact-sheet"), cli.value("frame-share").toDouble());
        if (!err.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(err));
            return 1;
        }
        if (!cli.isSet("out")) {
            return 0;
        }
    }
    if (!cli.isSet("out")) {
        cli.showHelp(2);
    }
    const QString out = cli.value("out");
    const QStringList only = cli.values("only");
    EncodeOptions options;
    options.crf = cli.value("crf").toInt();
    options.ffmpeg = cli.value("ffmpeg");

    std::vector<const AnimationSpec*> todo;
    for (const AnimationSpec& s : all_animations()) {
        if (only.isEmpty() || only.contains(s.name)) {
            todo.push_back(&s);
        }
    }
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex print_lock;
    auto worker = [&] {
        for (size_t i = next++; i < todo.size(); i = next++) {
            const AnimationSpec& s = *todo[i];
            const QString path = QString("%1/videos/%2/%3.webm").arg(out, s.folder, s.name);
            const QString err = encode_animation(s, path, options);
            std::lock_guard lock(print_lock);
            if (err.isEmpty()) {
                std::printf("ok   %s\n", qPrintable(path));
            } else {
                ++failures;
                std::fprintf(stderr, "FAIL %s: %s\n", qPrintable(s.name), qPrintable(err));
            }
            std::fflush(stdout);
        }
    };
    const int jobs = std::max(1, cli.value("jobs").toInt());
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back(worker);
    }
    for (auto& t : threads) {
        t.join();
    }
    const QRect box = measure_body_box();
    if (const QString err = write_sidecars(out, box); !err.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(err));
        return 1;
    }
    std::printf("body_box %d %d %d %d\n", box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    return failures == 0 ? 0 : 1;
}
