// The quick chat over the overlay's pets, with a recording bubble in place
// of the chat front end: a click on a pet's speech bubble opens it at that
// pet, the anchor follows the pet until it leaves, alerts keep their own
// clicks, and the shell lets the bubble go when it quits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pet/bubble/alert_queue_state.h"
#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::overlay {
namespace {

struct Journal {
    int made = 0;
    int refreshed = 0;
    int closed = 0;
    int saved = 0;
    std::vector<std::shared_ptr<SpriteChatAnchor>> anchors;
    std::vector<std::string> characters;
    std::function<void()> open_chat;
};

class RecordingBubble final : public QuickChatBubblePort {
  public:
    explicit RecordingBubble(Journal& journal) : journal_(journal) {}
    void set_open_chat_callback(std::function<void()> open) override {
        journal_.open_chat = std::move(open);
    }
    void refresh() override { ++journal_.refreshed; }
    void show_for_pet(std::shared_ptr<SpriteChatAnchor> anchor) override {
        journal_.anchors.push_back(std::move(anchor));
    }
    void switch_character(const std::string& id) override { journal_.characters.push_back(id); }
    void save_session() override { ++journal_.saved; }
    void close() override { ++journal_.closed; }

  private:
    Journal& journal_;
};

std::unique_ptr<media::ClipLibrary> fake_library(const std::string& id) {
    auto library = std::make_unique<testing::FakeClipLibrary>(id);
    library->add("idle", {QImage(media::CANVAS_W, media::CANVAS_H, QImage::Format_ARGB32)});
    return library;
}

struct QuickChatShell : testing::DataDirTest {
    Journal journal;
    int full_chats = 0;

    OverlayShellOptions options(bool chat) {
        OverlayShellOptions out;
        out.config_dir = data_.config_home();
        out.active_slots = {0, 1};
        out.character_of = [](int) { return std::string(); };
        out.load_library = fake_library;
        if (chat) {
            out.quick_chat = [this]() -> std::unique_ptr<QuickChatBubblePort> {
                ++journal.made;
                return std::make_unique<RecordingBubble>(journal);
            };
            out.open_full_chat = [this] { ++full_chats; };
        }
        return out;
    }

    static SpriteBubbleFollower* follower_of(OverlayShell& shell, sprite::PetSprite* sprite) {
        MountedPet* pet = shell.roster().pet_of(sprite);
        return pet ? pet->follower() : nullptr;
    }
};

TEST_F(QuickChatShell, WithoutChatNoBubbleTakesClicksAndNothingOpens) {
    OverlayShell shell(options(false));
    shell.start();
    EXPECT_FALSE(shell.quick_chat_available());
    EXPECT_FALSE(shell.open_quick_chat());
    for (sprite::PetSprite* sprite : shell.roster().all_sprites()) {
        SpriteBubbleFollower* follower = follower_of(shell, sprite);
        ASSERT_TRUE(follower && follower->bubble());
        EXPECT_FALSE(follower->bubble()->clickable());
    }
}

TEST_F(QuickChatShell, ABubbleClickOpensTheOneQuickChatAtThatPet) {
    OverlayShell shell(options(true));
    shell.start();
    const std::vector<sprite::PetSprite*> sprites = shell.roster().all_sprites();
    ASSERT_EQ(sprites.size(), 2u);
    SpriteBubbleFollower* second = follower_of(shell, sprites[1]);
    ASSERT_TRUE(second && second->bubble());
    EXPECT_TRUE(second->bubble()->clickable());
    EXPECT_TRUE(follower_of(shell, sprites[0])->bubble()->clickable());

    emit second->bubble()->clicked();
    ASSERT_EQ(journal.anchors.size(), 1u);
    EXPECT_EQ(journal.made, 1);
    const auto& anchor = journal.anchors.back();
    EXPECT_TRUE(anchor->presentation_valid());
    const QPoint origin =
        shell.topology().host_for_sprite(sprites[1])->overlay().geometry().topLeft();
    EXPECT_EQ(anchor->visible_content_rect(), sprite_anchor_rect_global(*sprites[1], origin));
    EXPECT_EQ(anchor->visible_content_rect(), second->anchor()) << "where its speech bubble is";

    // Opened again at the main pet: the same bubble, refreshed, a new anchor.
    EXPECT_TRUE(shell.open_quick_chat());
    EXPECT_EQ(journal.made, 1);
    EXPECT_EQ(journal.refreshed, 1);
    ASSERT_EQ(journal.anchors.size(), 2u);
    EXPECT_NE(journal.anchors[0], journal.anchors[1]);
    EXPECT_EQ(journal.anchors[1]->visible_content_rect(), follower_of(shell, sprites[0])->anchor());

    // The pet that left: its anchor no longer stands for a pet.
    ASSERT_TRUE(shell.roster().exit_pet(sprites[1]));
    EXPECT_FALSE(journal.anchors[0]->presentation_valid());
    EXPECT_TRUE(journal.anchors[0]->visible_content_rect().isEmpty());
    EXPECT_FALSE(shell.open_quick_chat(sprites[1])) << "not one of the shell's pets";

    // "去聊天窗" goes to the full chat window, from the anchor or the owner.
    journal.anchors[1]->on_open_chat();
    ASSERT_TRUE(journal.open_chat);
    journal.open_chat();
    EXPECT_EQ(full_chats, 2);

    shell.save_quick_chat();
    EXPECT_EQ(journal.saved, 1);
    shell.on_about_to_quit();
    EXPECT_EQ(journal.closed, 1);
    shell.save_quick_chat();
    EXPECT_EQ(journal.saved, 1) << "the bubble was let go";
}

TEST_F(QuickChatShell, AlertsAndStickyBubblesKeepTheirClicks) {
    OverlayShell shell(options(true));
    shell.start();
    sprite::PetSprite* main = shell.roster().main_sprite();
    bubble::AlertQueueState& state = shell.alerts().alert_state();
    state.sticky_bubble_active = true;
    shell.on_bubble_clicked(*main);
    state.sticky_bubble_active = false;
    state.current = bubble::AlertRecord{};
    shell.on_bubble_clicked(*main);
    EXPECT_TRUE(journal.anchors.empty());
    state.current.reset();
    shell.on_bubble_clicked(*main);
    EXPECT_EQ(journal.anchors.size(), 1u);
}

TEST_F(QuickChatShell, OnlyTheMainPetsCharacterReachesTheQuickChatAndTheOutside) {
    OverlayShellOptions with_chat = options(true);
    std::vector<std::string> told;
    with_chat.main_character_changed = [&told](const std::string& id) { told.push_back(id); };
    OverlayShell shell(std::move(with_chat));
    shell.start();
    ASSERT_TRUE(shell.open_quick_chat());
    const std::vector<sprite::PetSprite*> sprites = shell.roster().all_sprites();
    ASSERT_TRUE(shell.roster().pet_of(sprites[1])->switch_character("spawned_one"));
    EXPECT_TRUE(journal.characters.empty());
    EXPECT_TRUE(told.empty());
    ASSERT_TRUE(shell.roster().pet_of(sprites[0])->switch_character("main_one"));
    EXPECT_EQ(journal.characters, std::vector<std::string>{"main_one"});
    EXPECT_EQ(told, std::vector<std::string>{"main_one"});
}

}  // namespace
}  // namespace pet::overlay
