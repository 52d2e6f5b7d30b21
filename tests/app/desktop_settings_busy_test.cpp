// Asking the pet for its settings while another settings window holds the
// lock, on a virtual desktop with the real program and real input: instead
// of a second window the user gets a dark card in the bottom-right corner
// of the screen (kept as an image), which goes away by itself.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QImage>
#include <QLockFile>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <X11/keysym.h>

#include "pet/app/settings_process.h"
#include "pet/base/data_dir.h"
#include "pet/desktop/desktop_notification.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_data_dir.h"
#include "tests/support/virtual_desktop.h"

namespace pet::app {
namespace {

namespace fs = std::filesystem;
using pet::testing::PetProgram;
using pet::testing::VirtualDesktop;

// A cold start of the program on a loaded machine, under a sanitizer too.
constexpr double BOUND_S = 120.0;
constexpr double PAINT_BOUND_S = 30.0;

const char BUSY_NOTICE[] =
    "设置页已在运行，提示用户：桌宠设置已经打开：请先关闭已打开的设置窗口再试。";

template <typename Done>
bool wait_until(Done done, double seconds = BOUND_S) {
    return pet::testing::poll_until(done, seconds);
}

// When the program logged the line holding `needle` (its log stamps local
// time to the millisecond); invalid while there is none.
QDateTime logged_at(const PetProgram& pet, const std::string& needle) {
    const std::string text = pet.log_text();
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = text.rfind('\n', at);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return QDateTime::fromString(QString::fromStdString(text.substr(from, 23)),
                                 QStringLiteral("yyyy-MM-dd HH:mm:ss,zzz"));
}

int light_pixels(const QImage& shot, const QRect& area) {
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            light += qGray(shot.pixel(x, y)) > 120 ? 1 : 0;
        }
    }
    return light;
}

// The card's fill as the compositor shows it, whatever lies below: dark,
// nearly grey, and neither the wallpaper nor anything of the pet.
bool card_fill(QRgb pixel) {
    return std::abs(qRed(pixel) - 30) <= 8 && std::abs(qGreen(pixel) - 32) <= 8 &&
           std::abs(qBlue(pixel) - 38) <= 8;
}

struct CardLook {
    int fill = 0;
    QRect box;
};

CardLook card_in(const QImage& shot, const QRect& area) {
    CardLook look;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (card_fill(shot.pixel(x, y))) {
                ++look.fill;
                look.box |= QRect(x, y, 1, 1);
            }
        }
    }
    return look;
}

TEST(DesktopSettingsBusy, AskingForSettingsWhileAWindowIsOpenShowsACardThatGoesByItself) {
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.ok());
    pet::testing::TempDataDir data;
    const QRect screen = desktop.screen_rect();
    // Where the lowest card may lie: the corner of a screen without panels.
    const QRect corner(
        screen.right() - desktop::NOTIFICATION_SCREEN_MARGIN - desktop::NOTIFICATION_MAX_WIDTH - 8,
        screen.bottom() - desktop::NOTIFICATION_SCREEN_MARGIN - desktop::NOTIFICATION_HEIGHT - 8,
        desktop::NOTIFICATION_MAX_WIDTH + 16, desktop::NOTIFICATION_HEIGHT + 16);
    // A solid card at least as large as the smallest one; a pet standing in
    // the corner has no such dark block.
    const int shown_fill = desktop::NOTIFICATION_MIN_WIDTH * desktop::NOTIFICATION_HEIGHT / 2;
    const int gone_fill = shown_fill / 20;

    PetProgram pet(desktop, data);
    ASSERT_TRUE(pet.wait_for_log("进入事件循环", BOUND_S)) << pet.log_text();
    EXPECT_LT(card_in(desktop.grab(), corner).fill, gone_fill) << "a card before any was asked";

    // Another settings process holds its lock, as an open window does.
    const fs::path dir = data.config_home() / pet::app_folder_name();
    fs::create_directories(dir);
    const std::unique_ptr<QLockFile> lock = settings_process_lock(dir);
    ASSERT_TRUE(lock->tryLock(0));

    const std::optional<QRect> menu = pet::testing::right_click_pet_menu(
        desktop, pet, VirtualDesktop::wallpaper_colour(), screen, 0, BOUND_S);
    ASSERT_TRUE(menu) << "no menu after right-clicks on the pet\n" << pet.log_text();
    // Keys only reach the menu once it is up and holds the keyboard: most
    // of its light panel is on the screen by then.
    ASSERT_TRUE(wait_until(
        [&] { return light_pixels(desktop.grab(), *menu) > menu->width() * menu->height() / 2; },
        PAINT_BOUND_S))
        << "the menu is not on the screen at " << menu->x() << "," << menu->y();
    // "桌宠设置" is the entry above the last one, "退出", in the default layout.
    desktop.key(XK_Up);
    desktop.key(XK_Up);
    desktop.key(XK_Return);

    ASSERT_TRUE(pet.wait_for_log(BUSY_NOTICE, BOUND_S)) << pet.log_text();
    const QDateTime noticed = logged_at(pet, BUSY_NOTICE);
    ASSERT_TRUE(noticed.isValid()) << pet.log_text();

    QImage shot;
    CardLook card;
    ASSERT_TRUE(wait_until(
        [&] {
            shot = desktop.grab();
            card = card_in(shot, corner);
            return card.fill >= shown_fill;
        },
        PAINT_BOUND_S))
        << "no card in the corner (" << card.fill << " card pixels)\n"
        << pet.log_text();
    // Its paint may still come in parts: keep a whole one for a person.
    ASSERT_TRUE(wait_until(
        [&] {
            shot = desktop.grab();
            card = card_in(shot, corner);
            return card.fill >= shown_fill && light_pixels(shot, card.box) > 150;
        },
        PAINT_BOUND_S))
        << "the card shows no text";
    shot.save(
        QString::fromStdString(pet::testing::artifact_path("desktop_settings_busy.png").string()));
    shot.copy(card.box.adjusted(-8, -8, 8, 8))
        .save(QString::fromStdString(
            pet::testing::artifact_path("desktop_settings_busy_card.png").string()));
    // The fill's edge is anti-aliased: a pixel or two inside the window.
    EXPECT_NEAR(card.box.right(), screen.right() - desktop::NOTIFICATION_SCREEN_MARGIN, 4);
    EXPECT_NEAR(card.box.bottom(), screen.bottom() - desktop::NOTIFICATION_SCREEN_MARGIN, 4);
    EXPECT_NEAR(card.box.height(), desktop::NOTIFICATION_HEIGHT, 6);
    EXPECT_GE(card.box.width(), desktop::NOTIFICATION_MIN_WIDTH - 6);
    EXPECT_LE(card.box.width(), desktop::NOTIFICATION_MAX_WIDTH);

    // The card goes by itself, and not before its time: its timer started
    // after the line was logged, and as a coarse Qt timer it may fire up to
    // 5% early.
    ASSERT_TRUE(wait_until([&] { return card_in(desktop.grab(), corner).fill < gone_fill; }))
        << "the card stayed";
    const QDateTime gone = QDateTime::currentDateTime();
    EXPECT_GE(noticed.msecsTo(gone), desktop::NOTIFICATION_DEFAULT_DURATION_MS * 95 / 100 - 50)
        << "logged at " << noticed.toString(Qt::ISODateWithMs).toStdString() << ", gone at "
        << gone.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_TRUE(pet.running());

    lock->unlock();
    EXPECT_EQ(pet.terminate(BOUND_S), 0) << pet.log_text();
}

}  // namespace
}  // namespace pet::app
