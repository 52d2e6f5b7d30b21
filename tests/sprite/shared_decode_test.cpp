// Pets of one character showing the same idle share one decoder through the
// process's decode hub; what they show otherwise decodes on its own, and a
// pet that switches away leaves the others playing on one decoder.
#include <gtest/gtest.h>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pet/media/decode_fanout_hub.h"
#include "pet/media/spawn_funnel.h"
#include "pet/media/webm_clip.h"
#include "pet/sprite/pet_sprite.h"
#include "tests/media/webm_fixture.h"
#include "tests/sprite/fake_clip_library.h"
#include "tests/support/temp_data_dir.h"

namespace pet::sprite {
namespace {

namespace fs = std::filesystem;

constexpr int WAIT_MS = 20000;

// One pet's library of real WebM clips, a clip per name.
class WebMLibrary : public testing::FakeClipLibrary {
  public:
    explicit WebMLibrary(const std::map<std::string, fs::path>& files) {
        for (const auto& [name, file] : files) {
            auto* clip = new media::WebMClip(file, this);
            // A known frame count: one looping decoder serves every replay.
            clip->warm_meta();
            clips_[name] = clip;
        }
    }
    ~WebMLibrary() override {
        for (const auto& [name, clip] : clips_) {
            clip->cleanup();
        }
    }
    media::WebMClip* webm(const std::string& name) const { return clips_.at(name); }
    media::Clip* movie(const std::string& name, bool /*allow_swap*/ = false) override {
        return clips_.at(name);
    }

  private:
    std::map<std::string, media::WebMClip*> clips_;
};

struct Pet {
    std::unique_ptr<WebMLibrary> library;
    std::unique_ptr<PetSprite> sprite;
    int frames = 0;
};

class SharedDecodeTest : public pet::testing::DataDirTest {
  protected:
    SharedDecodeTest() {
        const fs::path dir = media::testing::clip_dir();
        files_ = {{"idle", media::testing::make_clip(dir, "box48.webm", 48)},
                  {"walk", media::testing::make_clip(dir, "box24.webm", 24)}};
        for (int i = 0; i < 3; ++i) {
            auto& pet = pets_.emplace_back(std::make_unique<Pet>());
            pet->library = std::make_unique<WebMLibrary>(files_);
            pet->sprite = std::make_unique<PetSprite>(pet->library.get());
            pet->sprite->set_decode_hub(&hub_);
            // A looping pet starts its play again, out of the clip's signal
            // as the behaviour does.
            pet->sprite->set_clip_finished_hook(
                [](PetSprite& sprite) {
                    QTimer::singleShot(0, &sprite, [&sprite] { sprite.restart_clip(); });
                },
                this);
            for (const char* name : {"idle", "walk"}) {
                QObject::connect(pet->library->webm(name), &media::Clip::frameChanged,
                                 pet->sprite.get(), [p = pet.get()] { ++p->frames; });
            }
        }
    }
    ~SharedDecodeTest() override {
        for (auto& pet : pets_) {
            pet->sprite->close();
        }
    }

    // Frames that reach each pet from now on.
    void count_frames() {
        for (auto& pet : pets_) {
            pet->frames = 0;
        }
    }
    bool all_see_frames(int at_least) const {
        for (const auto& pet : pets_) {
            if (pet->frames < at_least) {
                return false;
            }
        }
        return true;
    }
    int idle_decoders() const {
        int alive = 0;
        for (const auto& pet : pets_) {
            alive += pet->library->webm("idle")->decoder_pid() != 0 ? 1 : 0;
        }
        return alive;
    }
    long long decoders_started() const { return media::spawn_counts().ff_spawn_dec - started_; }
    QString idle_asset() const { return QString::fromStdString(files_.at("idle").string()); }

    // Frozen: no feed gives up on a publisher that a loaded machine slows.
    media::DecodeFanoutHub hub_{true, [now = std::chrono::steady_clock::now()] { return now; }};
    std::map<std::string, fs::path> files_;
    std::vector<std::unique_ptr<Pet>> pets_;
    long long started_ = media::spawn_counts().ff_spawn_dec;
};

TEST_F(SharedDecodeTest, PetsShowingTheSameIdleShareOneDecoderAndKeepItWhenOneSwitchesAway) {
    count_frames();
    for (auto& pet : pets_) {
        ASSERT_TRUE(pet->sprite->bind_clip("idle", /*shareable=*/true));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return all_see_frames(3); }, WAIT_MS));
    EXPECT_EQ(idle_decoders(), 1);
    EXPECT_EQ(decoders_started(), 1);

    // The first pet walks off: one of the others decodes the idle for both,
    // and the walk, not shared, has a decoder of its own.
    ASSERT_TRUE(pets_[0]->sprite->bind_clip("walk"));
    count_frames();
    ASSERT_TRUE(QTest::qWaitFor([&] { return all_see_frames(3); }, WAIT_MS));
    // The stopped decoder is reaped in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle_decoders() == 1; }, WAIT_MS));
    EXPECT_EQ(decoders_started(), 3);
    ASSERT_TRUE(hub_.source_state(idle_asset()));
    EXPECT_EQ(hub_.source_state(idle_asset())->subscribers.size(), 1u);

    // Pets that let their clips go leave nothing registered.
    for (auto& pet : pets_) {
        pet->sprite->close();
    }
    EXPECT_FALSE(hub_.source_state(idle_asset()));
}

TEST_F(SharedDecodeTest, ClipsNotMarkedShareableDecodeOnTheirOwn) {
    count_frames();
    for (auto& pet : pets_) {
        ASSERT_TRUE(pet->sprite->bind_clip("idle"));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return all_see_frames(3); }, WAIT_MS));
    EXPECT_EQ(idle_decoders(), 3);
    EXPECT_FALSE(hub_.source_state(idle_asset()));
}

}  // namespace
}  // namespace pet::sprite
