#include "pet/overlay/sprite_sounds.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/overlay/overlay_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

using testing::FakeClock;

struct Played {
    QString path;
    double volume;
};

// Records what would be heard; each pack is the one file named by its id.
class RecordingEffects final : public SoundEffects {
  public:
    QStringList click_sound_candidates(const json::Json& pack, const QString&) override {
        ++resolved;
        const std::string id = pack.value("id", std::string());
        if (id == "none") {
            return {};
        }
        if (id == "many") {
            return {"a.wav", "b.wav", "c.wav"};
        }
        return {QString::fromStdString(id) + ".wav"};
    }
    bool play_sound(const QString& path, double volume) override {
        played.push_back({path, volume});
        return true;
    }
    int resolved = 0;
    std::vector<Played> played;
};

using Values = std::shared_ptr<std::map<std::string, json::Json>>;

SettingReader reader(const Values& values) {
    return [values](std::string_view key, const json::Json& fallback) {
        const auto found = values->find(std::string(key));
        return found == values->end() ? fallback : found->second;
    };
}

struct Rig {
    explicit Rig(std::map<std::string, json::Json> main = {})
        : values(std::make_shared<std::map<std::string, json::Json>>(std::move(main))) {}

    SpriteSoundPlayer& player(bool defer = false) {
        SpriteSoundPlayer::Options options;
        options.config = reader(values);
        options.world = &world;
        options.clock = clock.fn();
        options.defer = defer;
        if (per_pet) {
            options.config_for = [this](sprite::PetSprite& sprite) -> std::optional<SettingReader> {
                const auto found = pets.find(&sprite);
                if (found == pets.end()) {
                    return std::nullopt;
                }
                return reader(found->second);
            };
        }
        made = std::make_unique<SpriteSoundPlayer>(effects, std::move(options));
        return *made;
    }

    Values values;
    FakeClock clock;
    sprite::SpriteCollisionWorld world;
    RecordingEffects effects;
    bool per_pet = false;
    std::map<sprite::PetSprite*, Values> pets;
    std::unique_ptr<SpriteSoundPlayer> made;
};

sprite::CollisionEvent hit(double j, std::string a = "sprite-1", std::string b = "sprite-2") {
    sprite::CollisionEvent event;
    event.a = std::move(a);
    event.b = std::move(b);
    event.j = j;
    return event;
}

TEST(SpriteSoundsTest, VolumeIsReadAtEachSoundAndZeroStaysSilent) {
    struct Case {
        json::Json volume;
        double heard;
    };
    const std::vector<Case> cases = {{json::Json(0), 0.0},      {json::Json(0.25), 0.25},
                                     {json::Json("loud"), 0.7}, {json::Json(nullptr), 0.7},
                                     {json::Json(4), 1.0},      {json::Json(-1), 0.0}};
    for (const Case& c : cases) {
        Rig rig({{"click_sound_volume", c.volume}});
        rig.player().on_click(nullptr);
        ASSERT_EQ(rig.effects.played.size(), 1u) << c.volume.dump();
        EXPECT_DOUBLE_EQ(rig.effects.played[0].volume, c.heard) << c.volume.dump();
    }
}

TEST(SpriteSoundsTest, ClickAndCollisionWithin80MsGiveOneSound) {
    Rig rig;
    SpriteSoundPlayer& player = rig.player();
    player.on_click(nullptr);
    rig.clock.advance(0.05);
    player.on_collision(hit(1000.0));
    EXPECT_EQ(rig.effects.played.size(), 1u);
    rig.clock.advance(0.04);
    player.on_collision(hit(1000.0));
    EXPECT_EQ(rig.effects.played.size(), 2u);
}

TEST(SpriteSoundsTest, HitFloorIsLowerAgainstTheIsland) {
    Rig rig;
    rig.world.add_static_member("island", 0, 0, 200, 40);
    SpriteSoundPlayer& player = rig.player();
    // 200 is below the pet-to-pet floor of 300 but above the island's 30.
    player.on_collision(hit(200.0));
    EXPECT_TRUE(rig.effects.played.empty());
    player.on_collision(hit(200.0, "island", "sprite-1"));
    EXPECT_EQ(rig.effects.played.size(), 1u);
    EXPECT_DOUBLE_EQ(player.hit_floor(hit(0, "island", "sprite-1"), nullptr), 30.0);
}

TEST(SpriteSoundsTest, SwitchTurnedOffBeforeTheDeferredPlaySilencesIt) {
    Rig rig;
    SpriteSoundPlayer& player = rig.player(/*defer=*/true);
    player.on_collision(hit(1000.0));
    EXPECT_TRUE(rig.effects.played.empty()) << "played inside the tick";
    (*rig.values)["collision_sound_enabled"] = false;
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.effects.played.empty());

    (*rig.values)["collision_sound_enabled"] = true;
    rig.clock.advance(1.0);
    player.on_collision(hit(1000.0));
    testing::process_events_until([&] { return !rig.effects.played.empty(); }, 2000);
    EXPECT_EQ(rig.effects.played.size(), 1u);
}

TEST(SpriteSoundsTest, EachPetPlaysItsOwnPackAndWindowFeedbackIsSilent) {
    Rig rig({{"click_sound_pack", {{"kind", "builtin"}, {"id", "main"}}}});
    rig.per_pet = true;
    testing::SpriteSet sprites;
    sprite::PetSprite& first = sprites.add({0, 0}, testing::canvas_with({}));
    sprite::PetSprite& second = sprites.add({0, 0}, testing::canvas_with({}));
    rig.pets[&first] = std::make_shared<std::map<std::string, json::Json>>(
        std::map<std::string, json::Json>{{"click_sound_pack", {{"kind", "file"}, {"id", "one"}}}});
    rig.pets[&second] =
        std::make_shared<std::map<std::string, json::Json>>(std::map<std::string, json::Json>{
            {"click_sound_pack", {{"kind", "file"}, {"id", "two"}}}, {"click_sound_volume", 0}});
    SpriteSoundPlayer& player = rig.player();
    player.on_click(nullptr);
    EXPECT_TRUE(rig.effects.played.empty());
    player.on_click(&first);
    rig.clock.advance(1.0);
    player.on_click(&second);
    ASSERT_EQ(rig.effects.played.size(), 2u);
    EXPECT_EQ(rig.effects.played[0].path, "one.wav");
    EXPECT_EQ(rig.effects.played[1].path, "two.wav");
    EXPECT_DOUBLE_EQ(rig.effects.played[1].volume, 0.0);

    // A pack edited in place is resolved again; an unchanged one is not.
    const int before = rig.effects.resolved;
    (*rig.pets[&first])["click_sound_pack"]["id"] = "three";
    rig.clock.advance(1.0);
    player.on_click(&first);
    rig.clock.advance(1.0);
    player.on_click(&first);
    EXPECT_EQ(rig.effects.resolved, before + 1);
    EXPECT_EQ(rig.effects.played.back().path, "three.wav");
}

TEST(SpriteSoundsTest, PackWithoutFilesIsSilentAndKeepsTheThrottleFree) {
    Rig rig({{"click_sound_pack", {{"kind", "folder"}, {"id", "none"}}}});
    SpriteSoundPlayer& player = rig.player();
    player.on_click(nullptr);
    (*rig.values)["click_sound_pack"] = {{"kind", "folder"}, {"id", "many"}};
    player.on_click(nullptr);
    ASSERT_EQ(rig.effects.played.size(), 1u);
    EXPECT_TRUE(QStringList({"a.wav", "b.wav", "c.wav"}).contains(rig.effects.played[0].path));
}

TEST(SpriteSoundsTest, PacksOnDiskResolveToTheirAudioFiles) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    QDir(data.path()).mkpath("sounds");
    QDir(data.path()).mkpath("pack");
    const auto touch = [&](const QString& name) {
        QFile file(QDir(data.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    };
    touch("sounds/click.wav");
    touch("pack/b.ogg");
    touch("pack/a.wav");
    touch("pack/notes.txt");
    touch("own.mp3");
    const QString dir = data.path();

    const QStringList builtin =
        resolve_click_sound_candidates({{"kind", "builtin"}, {"id", "default"}}, dir);
    ASSERT_FALSE(builtin.isEmpty());
    EXPECT_EQ(builtin.front(), dir + "/sounds/click.wav");
    EXPECT_EQ(resolve_click_sound_candidates(
                  {{"kind", "folder"}, {"path", (dir + "/pack").toStdString()}}, dir),
              QStringList({dir + "/pack/a.wav", dir + "/pack/b.ogg"}));
    EXPECT_EQ(resolve_click_sound_candidates(
                  {{"kind", "file"}, {"path", (dir + "/own.mp3").toStdString()}}, dir),
              QStringList({dir + "/own.mp3"}));
    EXPECT_TRUE(resolve_click_sound_candidates(
                    {{"kind", "file"}, {"path", (dir + "/pack/notes.txt").toStdString()}}, dir)
                    .isEmpty());
    EXPECT_TRUE(resolve_click_sound_candidates({{"kind", "weird"}}, dir).isEmpty());

    // The duck pack ships its press and release sounds; only it has a pair.
    const json::Json duck = {{"kind", "builtin"}, {"id", "duck"}};
    const QStringList quacks = builtin_duck_sounds();
    EXPECT_EQ(resolve_click_sound_candidates(duck, dir), quacks);
    const auto pair = resolve_click_sound_pair(duck, dir);
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->first, quacks[0]);
    EXPECT_EQ(pair->second, quacks[1]);
    EXPECT_FALSE(resolve_click_sound_pair({{"kind", "builtin"}, {"id", "default"}}, dir));
}

// The real pack resolution, with what is played recorded.
class PackEffects final : public SoundEffects {
  public:
    QStringList click_sound_candidates(const json::Json& pack, const QString& dir) override {
        return resolve_click_sound_candidates(pack, dir);
    }
    std::optional<std::pair<QString, QString>> click_sound_pair(const json::Json& pack,
                                                                const QString& dir) override {
        return resolve_click_sound_pair(pack, dir);
    }
    bool play_sound(const QString& path, double) override {
        played.push_back(path);
        return true;
    }
    QStringList played;
};

TEST(SpriteSoundsTest, ADuckCollisionPlaysItsPressSound) {
    PackEffects effects;
    FakeClock clock;
    SpriteSoundPlayer::Options options;
    options.config = [](std::string_view key, const json::Json& fallback) {
        return key == "click_sound_pack" ? json::Json{{"kind", "builtin"}, {"id", "duck"}}
                                         : fallback;
    };
    options.clock = clock.fn();
    options.defer = false;
    SpriteSoundPlayer player(effects, std::move(options));
    sprite::CollisionEvent hit;
    hit.j = 1000.0;
    for (int i = 0; i < 3; ++i) {
        clock.advance(1.0);
        player.on_collision(hit);
    }
    EXPECT_EQ(effects.played, QStringList(3, builtin_duck_sounds()[0]));
}

}  // namespace
}  // namespace pet::overlay
