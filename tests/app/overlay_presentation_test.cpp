// What the shared services read of the overlay's pets while the user plays
// with them: a held or flying main pet reads as interacting, so the screen
// watcher leaves the user alone until the pet is put down.
#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include "pet/app/multi_window_proxy.h"
#include "pet/app/overlay_presentation.h"
#include "pet/app/proactive_watcher.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

class OverlayPresentationTest : public testing::DataDirTest {
  protected:
    std::unique_ptr<overlay::OverlayShell> started_shell() {
        overlay::OverlayShellOptions options;
        options.config_dir = data_.config_home();
        options.active_slots = {0};
        options.load_library = [this](const std::string& id) {
            auto library = std::make_unique<testing::FakeClipLibrary>(id);
            QImage opaque(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32);
            opaque.fill(Qt::darkCyan);
            library->add("idle", {opaque});
            library_ = library.get();
            return library;
        };
        auto shell = std::make_unique<overlay::OverlayShell>(std::move(options));
        shell->start();
        library_->clip("idle")->show_frame(0);
        return shell;
    }

    testing::FakeClipLibrary* library_ = nullptr;
};

TEST_F(OverlayPresentationTest, AHeldOrFlyingMainPetReadsAsInteracting) {
    auto shell = started_shell();
    sprite::PetSprite* pet = shell->roster().main_sprite();
    ASSERT_NE(pet, nullptr);
    OverlayPresentation presentation(*shell);
    MultiWindowProxy proxy(
        [&presentation] { return std::vector<PresentationTarget*>{&presentation}; });
    ProxyProactiveHost host(proxy, {});

    const struct {
        motion::InteractionState state;
        std::optional<QString> mode;
    } cases[] = {
        {motion::InteractionState::Normal, std::nullopt},
        {motion::InteractionState::Drag, QStringLiteral("drag")},
        {motion::InteractionState::Thrown, QStringLiteral("throw")},
    };
    for (const auto& c : cases) {
        pet->set_interaction_state(c.state);
        EXPECT_EQ(proxy.physics_mode(), c.mode)
            << motion::interaction_state_name(c.state).toStdString();
        EXPECT_EQ(host.interacting(), c.mode.has_value());
    }
    pet->set_interaction_state(motion::InteractionState::Normal);
}

TEST_F(OverlayPresentationTest, APressOnThePetHoldsThePointerUntilTheRelease) {
    auto shell = started_shell();
    sprite::PetSprite* pet = shell->roster().main_sprite();
    ASSERT_NE(pet, nullptr);
    overlay::ShellOverlayWindow& window = shell->topology().hosts().front()->overlay();
    OverlayPresentation presentation(*shell);
    EXPECT_FALSE(presentation.dragging());

    const QPointF on_pet = pet->body_rect().center();
    ASSERT_TRUE(
        testing::process_events_until([&] { return window.sprite_at(on_pet) == pet; }, 60000))
        << "the pet never showed its first frame";
    const QPointF global = window.mapToGlobal(on_pet);
    QMouseEvent press(QEvent::MouseButtonPress, on_pet, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_TRUE(presentation.dragging());

    QMouseEvent release(QEvent::MouseButtonRelease, on_pet, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_FALSE(presentation.dragging());
}

}  // namespace
}  // namespace pet::app
