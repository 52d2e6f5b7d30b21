// The overlay's notices through the main pet's alert queue: one bubble at a
// time, the next after the first one's dwell, none while settings are open.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>

#include "pet/app/overlay_notice_bubble.h"
#include "pet/app/overlay_shell_adapter.h"
#include "pet/bubble/pet_speech_bubble.h"
#include "pet/media/catalogue.h"
#include "pet/overlay/overlay_shell.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

// Timers on a loaded machine, under a sanitizer too.
constexpr int BOUND_MS = 60000;

bool spin_until(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < BOUND_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

bubble::PetSpeechBubble* notice_bubble() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* bubble = qobject_cast<bubble::PetSpeechBubble*>(widget)) {
            return bubble;
        }
    }
    return nullptr;
}

QString shown_text() {
    bubble::PetSpeechBubble* bubble = notice_bubble();
    if (bubble == nullptr || !bubble->isVisible()) {
        return {};
    }
    return bubble->findChild<QLabel*>(QStringLiteral("pet-speech-label"))->text();
}

class OverlayNoticeQueueTest : public testing::DataDirTest {};

TEST_F(OverlayNoticeQueueTest, NoticesTakeTurnsAndSettingsDropThem) {
    overlay::OverlayShellOptions options;
    options.config_dir = data_.config_home();
    options.active_slots = {0};
    testing::FakeClipLibrary* pets_library = nullptr;
    options.load_library = [&pets_library](const std::string& id) {
        auto library = std::make_unique<testing::FakeClipLibrary>(id);
        library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
        pets_library = library.get();
        return library;
    };
    auto notices = std::make_shared<OverlayNoticeBubble>();
    OverlayShellAdapter port(std::make_unique<overlay::OverlayShell>(std::move(options)), notices);
    EXPECT_FALSE(port.show_bubble("before the pet", 1000)) << "no pet yet: refused";
    port.start();
    ASSERT_TRUE(port.is_visible());

    // Before the pet's first frame the notices wait.
    EXPECT_TRUE(port.show_bubble("first", 800));
    EXPECT_TRUE(port.show_bubble("second", 800));
    EXPECT_TRUE(shown_text().isEmpty());
    ASSERT_NE(pets_library, nullptr);
    pets_library->clip("idle")->show_frame(0);
    ASSERT_TRUE(spin_until([] { return shown_text() == "first"; }));
    ASSERT_TRUE(spin_until([] { return shown_text() == "second"; }))
        << "the second notice never followed the first";
    ASSERT_TRUE(spin_until([] { return shown_text().isEmpty(); }));

    port.set_bubble_suppressed(true);
    EXPECT_FALSE(port.show_bubble("while settings are open", 800));
    port.set_bubble_suppressed(false);
    EXPECT_TRUE(shown_text().isEmpty());
    EXPECT_TRUE(port.show_bubble("after", 800));
    EXPECT_TRUE(spin_until([] { return shown_text() == "after"; }));
    port.on_about_to_quit();
}

}  // namespace
}  // namespace pet::app
