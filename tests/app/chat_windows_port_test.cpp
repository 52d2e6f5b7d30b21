// The chat port keeps one chat window of each style per pet: a second open
// presents the same window, a closed one is forgotten and the next open
// builds a new one; a look at the screen goes into the conversation of the
// window opened last. Its chat settings dialog is one per pet too, and a
// save there reaches the open window.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include "pet/app/chat_windows_port.h"
#include "pet/chat/session_store.h"
#include "pet/config/config.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/process_events_until.h"
#include "tests/support/temp_data_dir.h"

namespace pet::app {
namespace {

class RecordingEngine : public ChatPort {
  public:
    std::vector<std::string> looks;
    int writers_closed = 0;
    void sync_look_to_chat(const std::string& question, const std::string&) override {
        looks.push_back(question);
    }
    bool close_session_writers(double) override {
        ++writers_closed;
        return true;
    }
};

class ChatWindowsPortTest : public pet::testing::DataDirTest {
  protected:
    ChatWindowsPortTest()
        : config_(std::make_shared<Config>(data_.root() / "data", std::string(),
                                           std::make_shared<pet::testing::FakeCredentialStore>())),
          engine_(std::make_shared<RecordingEngine>()) {
        ChatWindowsDeps deps;
        deps.config = [this] { return config_; };
        deps.character = [] { return std::string("tester"); };
        deps.credentials = std::make_shared<pet::testing::FakeCredentialStore>();
        port_ = std::make_unique<ChatWindowsPort>(engine_, std::move(deps));
    }

    std::vector<chat::ChatMessage> stored() {
        chat::SessionStore store(config_->dir(), config_->instance_id());
        store.flush();
        const auto sessions = store.list("tester");
        return sessions.empty() ? std::vector<chat::ChatMessage>() : sessions.front().messages;
    }

    std::shared_ptr<Config> config_;
    std::shared_ptr<RecordingEngine> engine_;
    std::unique_ptr<ChatWindowsPort> port_;
    NullOverlayShell overlay_;
};

template <typename Window>
void expect_one_window_until_it_closes(ChatWindowsPort& port, ChatStyle style, PetHost* host,
                                       std::function<Window*()> current) {
    ASSERT_TRUE(port.open_window(style, host));
    QPointer<Window> first(current());
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(port.open_window(style, host));
    EXPECT_EQ(current(), first.data());

    first->close();
    EXPECT_EQ(current(), nullptr);
    EXPECT_TRUE(pet::testing::process_events_until([&] { return first.isNull(); }, 5000));
    ASSERT_TRUE(port.open_window(style, host));
    EXPECT_NE(current(), nullptr);
}

TEST_F(ChatWindowsPortTest, OneWindowOfEachStylePerPetUntilItCloses) {
    EXPECT_FALSE(port_->window_visible());
    expect_one_window_until_it_closes<chat_windows::modern::ChatWindow>(
        *port_, ChatStyle::Modern, &overlay_, [this] { return port_->modern_window(); });
    expect_one_window_until_it_closes<chat_windows::classic::ChatWindow>(
        *port_, ChatStyle::Classic, &overlay_, [this] { return port_->classic_window(); });
    ASSERT_NE(port_->modern_window(), nullptr);

    // Either style on the screen counts as a chat window shown.
    port_->modern_window()->close();
    EXPECT_TRUE(port_->window_visible());
    port_->classic_window()->close();
    EXPECT_FALSE(port_->window_visible());
}

TEST_F(ChatWindowsPortTest, ALookGoesIntoTheClassicWindowWhenItWasOpenedLast) {
    ASSERT_TRUE(port_->open_window(ChatStyle::Modern, &overlay_));
    ASSERT_TRUE(port_->open_window(ChatStyle::Classic, &overlay_));
    port_->sync_look_to_chat("现在呢", "一只狗");
    EXPECT_TRUE(engine_->looks.empty());
    EXPECT_EQ(port_->classic_window()->session().messages.size(), 2u);
    EXPECT_TRUE(port_->modern_window()->session().messages.empty());
}

TEST_F(ChatWindowsPortTest, ALookGoesIntoTheOpenWindowElseToTheEngine) {
    port_->sync_look_to_chat("屏幕上是什么", "一只猫");
    EXPECT_EQ(engine_->looks, std::vector<std::string>{"屏幕上是什么"});

    ASSERT_TRUE(port_->open_window(ChatStyle::Modern, &overlay_));
    port_->sync_look_to_chat("现在呢", "一只狗");
    EXPECT_EQ(engine_->looks.size(), 1u);
    EXPECT_TRUE(port_->close_session_writers(5.0));
    EXPECT_EQ(engine_->writers_closed, 1);
    const auto messages = stored();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].content, "现在呢");
    EXPECT_EQ(messages[1].content, "一只狗");
}

TEST_F(ChatWindowsPortTest, OneChatSettingsDialogPerPetToldWhenItGoes) {
    int finished = 0;
    const auto told = [&finished] { ++finished; };
    ASSERT_TRUE(port_->open_window(ChatStyle::Classic, &overlay_));
    ASSERT_TRUE(port_->open_settings(told));
    QPointer<settings::ChatSettingsDialog> first(port_->settings_dialog());
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isModal());
    EXPECT_EQ(first->parentWidget(), port_->classic_window());
    port_->present_settings();
    EXPECT_TRUE(first->isVisible());
    ASSERT_TRUE(port_->open_settings(told));
    EXPECT_EQ(port_->settings_dialog(), first.data());

    // Saved: the open chat window reads the new settings.
    first->name_edit->setText(QStringLiteral("改名的服务"));
    first->save_button->click();
    EXPECT_TRUE(pet::testing::process_events_until([&] { return first.isNull(); }, 5000));
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(port_->settings_dialog(), nullptr);
    EXPECT_EQ(port_->classic_window()->provider_label()->text(), QStringLiteral("改名的服务"));

    // A dialog that goes with its chat window is forgotten too.
    ASSERT_TRUE(port_->open_settings(told));
    QPointer<settings::ChatSettingsDialog> second(port_->settings_dialog());
    port_->classic_window()->close();
    EXPECT_TRUE(pet::testing::process_events_until([&] { return second.isNull(); }, 5000));
    EXPECT_EQ(finished, 2);
}

}  // namespace
}  // namespace pet::app
