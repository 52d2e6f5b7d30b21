// The time from a right-click to the context menu on screen: the tree is
// built, styled and decorated, shown, and counted as open at its first
// paint. Every entry is on (every optional callback set) and the animation
// submenus list the built-in character's clips, as the real pet's menu
// does. Each round ends like a real one: hidden, commands taken, released.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include "pet/base/program_assets.h"
#include "pet/menu/context_menu_pipeline.h"
#include "pet/menu/deferred_menu_commands.h"
#include "tests/menu/fake_menu_host.h"

namespace {

QStringList clip_names(const char* category) {
    const QDir folder(QString::fromStdString(
        (pet::program_assets_dir() / "characters" / "vurodadu" / "videos" / category).string()));
    QStringList names;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.webm")}, QDir::Files)) {
        names << file.completeBaseName();
    }
    return names;
}

class BuiltInCharacterHost : public pet::menu::testing::FakeMenuHost {
  public:
    BuiltInCharacterHost()
        : idles_(clip_names("idle")),
          turns_(clip_names("turn")),
          moves_(clip_names("move")),
          clicks_(clip_names("click")),
          acts_(clip_names("random")) {
        for (auto* callback :
             {&rename_character, &on_open_chat, &on_open_modern_settings, &on_look_screen,
              &on_screen_capture, &on_network_info, &on_spawn_pet, &on_clear_spawned_pets,
              &trigger_golden_spin, &on_open_todo_panel, &on_voice_chime_now,
              &on_toggle_voice_chime, &on_festival_now, &on_toggle_festival, &on_divination_draw}) {
            *callback = [] {};
        }
        on_show_balance = [](pet::menu::MenuHost&) {};
        on_show_weather = [](pet::menu::MenuHost&) {};
        on_check_update = [](pet::menu::MenuHost&) {};
        icon_pixmap = [](int pixels) {
            QPixmap avatar(pixels, pixels);
            avatar.fill(Qt::magenta);
            return avatar;
        };
    }
    QStringList idles() const override { return idles_; }
    QStringList turns() const override { return turns_; }
    QStringList moves() const override { return moves_; }
    QStringList clicks() const override { return clicks_; }
    QStringList acts() const override { return acts_; }

  private:
    QStringList idles_, turns_, moves_, clicks_, acts_;
};

class FirstPaint : public QObject {
  public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

double percentile(std::vector<double> values, double share) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int rounds = 200;
    bool warm = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[i + 1]);
        }
        warm = warm || std::strcmp(argv[i], "--warm") == 0;
    }
    QApplication app(argc, argv);
    BuiltInCharacterHost host;
    if (warm) {
        pet::menu::warm_context_menu(host);
        QCoreApplication::processEvents();
    }
    std::vector<double> open_ms;
    std::vector<double> build_ms;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto* root = new QMenu;
        pet::menu::populate_context_menu(root, host);
        build_ms.push_back(clock.nsecsElapsed() / 1e6);
        FirstPaint paint;
        root->installEventFilter(&paint);
        root->popup(QPoint(200, 200));
        while (!paint.painted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        open_ms.push_back(clock.nsecsElapsed() / 1e6);
        root->removeEventFilter(&paint);
        root->hide();
        (void)pet::menu::take_deferred_menu_callbacks(root);
        QPointer<QMenu> released = root;
        pet::menu::release_menu_tree(root);
        while (released) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    std::printf("context menu over %d right-clicks (%s platform)\n", rounds,
                qPrintable(QGuiApplication::platformName()));
    std::printf("  first right-click after start: built %.1f ms, first paint %.1f ms\n",
                build_ms.front(), open_ms.front());
    build_ms.erase(build_ms.begin());
    open_ms.erase(open_ms.begin());
    std::printf("  built:        median %.1f ms, 95th %.1f ms, worst %.1f ms\n",
                percentile(build_ms, 0.5), percentile(build_ms, 0.95), percentile(build_ms, 1.0));
    std::printf("  first paint:  median %.1f ms, 95th %.1f ms, worst %.1f ms\n",
                percentile(open_ms, 0.5), percentile(open_ms, 0.95), percentile(open_ms, 1.0));
    return 0;
}
