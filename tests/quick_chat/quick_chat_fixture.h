// A quick chat bubble over a configuration whose chat provider is the
// loopback fake, with pet surfaces the tests place where they like.
#pragma once

#include <QRect>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pet/chat/chat_session.h"
#include "pet/chat/session_store.h"
#include "pet/config/config.h"
#include "pet/quick_chat/quick_chat_bubble.h"
#include "tests/support/fake_chat_provider.h"
#include "tests/support/fake_credential_store.h"
#include "tests/support/temp_data_dir.h"

namespace pet::quick_chat::testing {

class FakeSurface final : public QuickChatSurface {
  public:
    explicit FakeSurface(QRect body) : body(body) {}
    std::optional<QRect> visible_content_rect() const override { return body; }
    std::optional<bool> presentation_valid() const override { return valid; }
    bool on_open_chat() override {
        ++opened;
        return true;
    }
    QRect body;
    bool valid = true;
    int opened = 0;
};

// An answer streamed in the given parts, each `delay_ms` after the last.
inline pet::test::FakeReply answer_in(std::initializer_list<QString> parts, int delay_ms = 0) {
    std::vector<pet::test::SsePiece> pieces;
    for (const QString& part : parts) {
        pieces.push_back({part, {}});
    }
    return pet::test::sse_answer(pieces, "stop", delay_ms);
}

class QuickChatFixture : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        config_ = std::make_shared<Config>(data_.root() / "data", "",
                                           std::make_shared<pet::testing::FakeCredentialStore>());
        // No silent extraction: it would take the fake's next reply.
        config_->set("chat_memory_auto_extract", false);
        chat::ChatSettings settings = config_->chat_settings();
        chat::ProviderConfig& provider = settings.active_config();
        provider.base_url = fake_.base_url();
        provider.timeout = 30.0;
        config_->set_chat_settings(settings);
        config_->save();
    }

    // The writer may still hold a save for this test's folder.
    void TearDown() override { chat::SessionStore(config_->dir(), config_->instance_id()).flush(); }

    std::unique_ptr<QuickChatBubble> make_bubble(
        std::shared_ptr<QuickChatSurface> surface = nullptr) {
        return std::make_unique<QuickChatBubble>(config_, std::move(surface));
    }

    // The character's sessions as written to disk.
    std::vector<chat::ChatMessage> stored(QuickChatBubble& bubble,
                                          const std::string& character = "vurodadu") {
        bubble.store().flush();
        chat::SessionStore reader(config_->dir(), config_->instance_id());
        const std::vector<chat::ChatSession> sessions = reader.list(character);
        return sessions.empty() ? std::vector<chat::ChatMessage>{} : sessions.front().messages;
    }

    pet::test::FakeChatProvider fake_;
    std::shared_ptr<Config> config_;
};

}  // namespace pet::quick_chat::testing
