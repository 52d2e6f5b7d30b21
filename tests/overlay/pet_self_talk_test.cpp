// A pet's own self-talk over its configuration view: the schedule from its
// settings, the lines a click brings, and its pictures, decoded off the GUI
// thread at their drawn size.
#include "pet/overlay/pet_self_talk.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process_events_until.h"

namespace pet::overlay {
namespace {

struct Rig {
    std::shared_ptr<std::map<std::string, json::Json>> values =
        std::make_shared<std::map<std::string, json::Json>>();
    std::vector<std::pair<QString, int>> shown;
    std::vector<QSize> pictures;
    QStringList bound;
    bool can_speak = true;
    std::shared_ptr<SelfTalkImageLoader> images;

    std::unique_ptr<PetSelfTalk> make() {
        PetSelfTalkDeps deps;
        deps.view = [values = values]() -> SettingReader {
            return [values](std::string_view key, const json::Json& fallback) {
                const auto found = values->find(std::string(key));
                return found == values->end() ? fallback : found->second;
            };
        };
        deps.click_texts = [this](const QString& character, const QString& animation) {
            return character == "vurodadu" && animation == "挥手" ? bound : QStringList();
        };
        deps.show_text = [this](const QString& text, int ms) {
            shown.emplace_back(text, ms);
            return true;
        };
        deps.can_speak = [this] { return can_speak; };
        if (images) {
            deps.images = images;
            deps.image_dir = [](const QString& setting) { return setting; };
            deps.image_edge = [] { return self_talk_image_cache_edge(1.0); };
            deps.show_image = [this](const QImage& image, int, double) {
                pictures.push_back(image.size());
                return true;
            };
        }
        return std::make_unique<PetSelfTalk>(std::move(deps));
    }
};

TEST(PetSelfTalk, EqualIntervalsOfTwentySecondsGiveExactlyTwentyThousandMs) {
    Rig rig;
    *rig.values = {{"self_talk_enabled", true},
                   {"self_talk_min_interval", 20},
                   {"self_talk_max_interval", 20}};
    auto talk = rig.make();
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), 20000);

    // Cleaned as the configuration cleans them: at least 5 s, the maximum
    // not below the minimum.
    *rig.values = {
        {"self_talk_enabled", true}, {"self_talk_min_interval", 1}, {"self_talk_max_interval", 0}};
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), 5000);

    (*rig.values)["self_talk_enabled"] = false;
    talk->reload();
    EXPECT_EQ(talk->pending_ms(), -1);
}

TEST(PetSelfTalk, AClickShowsItsBoundLineElseOneOfThePetsOwn) {
    Rig rig;
    *rig.values = {{"self_talk_enabled", true},
                   {"self_talk_min_interval", 20},
                   {"self_talk_max_interval", 20},
                   {"self_talk_texts", json::Json::array({"只有这一句"})}};
    rig.bound = {"挥手的台词"};
    auto talk = rig.make();
    talk->reload();

    ASSERT_TRUE(talk->show_click_line("挥手"));
    ASSERT_EQ(rig.shown.size(), 1u);
    EXPECT_EQ(rig.shown[0].first, "挥手的台词");
    EXPECT_EQ(rig.shown[0].second, 3200);
    // The next timed line waits for the display time too.
    EXPECT_EQ(talk->pending_ms(), 23200);

    ASSERT_TRUE(talk->show_click_line("跳"));
    EXPECT_EQ(rig.shown.back().first, "只有这一句");

    // A pet that cannot speak (hidden) shows nothing and keeps its timer.
    rig.can_speak = false;
    EXPECT_FALSE(talk->show_click_line("挥手"));
    talk->fire();
    EXPECT_EQ(rig.shown.size(), 2u);
    EXPECT_EQ(talk->pending_ms(), 20000);
}

TEST(SelfTalkImages, EdgesFolderResolutionAndDecodingAtTheDrawnSize) {
    struct Edge {
        double scale;
        double ratio;
        int edge;
    };
    for (const Edge& c : {Edge{1.0, 1.0, 242}, Edge{1.0, 2.0, 484}, Edge{1.46, 1.0, 354},
                          Edge{3.0, 2.0, 1452}, Edge{9.0, 0.5, 726}}) {
        EXPECT_EQ(self_talk_image_cache_edge(c.scale, c.ratio), c.edge)
            << c.scale << " " << c.ratio;
    }

    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("mine"));
    const std::filesystem::path app_root = root.path().toStdString();
    const std::filesystem::path builtin = app_root / "builtin";
    EXPECT_EQ(resolve_self_talk_image_dir("  ", app_root, builtin), "");
    // A chosen folder that was deleted never falls back to the built-in
    // pictures.
    EXPECT_EQ(resolve_self_talk_image_dir(root.path() + "/gone", app_root, builtin), "");
    EXPECT_EQ(resolve_self_talk_image_dir(root.path() + "/mine", app_root, builtin),
              root.path() + "/mine");
    EXPECT_EQ(resolve_self_talk_image_dir("mine", app_root, builtin), root.path() + "/mine");
    EXPECT_EQ(resolve_self_talk_image_dir("elsewhere", app_root, builtin),
              QString::fromStdString(builtin.string()));

    // A wide picture fits the square keeping its shape; a small one keeps
    // its size; what is not a picture decodes to nothing.
    const QString wide = root.path() + "/wide.png";
    const QString small = root.path() + "/small.png";
    const QString broken = root.path() + "/broken.png";
    QImage(1000, 500, QImage::Format_RGB32).save(wide);
    QImage(40, 30, QImage::Format_RGB32).save(small);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_EQ(decode_self_talk_image(wide, 242).size(), QSize(242, 121));
    EXPECT_EQ(decode_self_talk_image(small, 242).size(), QSize(40, 30));
    EXPECT_TRUE(decode_self_talk_image(broken, 242).isNull());
}

TEST(SelfTalkImages, APictureNotYetDecodedGivesTheFirstLineAndALaterPickShowsIt) {
    QTemporaryDir folder;
    const QString picture = folder.path() + "/a.png";
    QImage(800, 800, QImage::Format_RGB32).save(picture);
    const std::map<std::string, json::Json> settings = {
        {"self_talk_enabled", true},
        {"self_talk_image_dir", folder.path().toStdString()},
        {"self_talk_image_chance", 100},
        {"self_talk_texts", json::Json::array({"第一句", "第二句"})}};

    // A loader that decodes nothing (it was shut down): the cache stays
    // cold, and the pet says its first line instead.
    Rig cold;
    cold.images = std::make_shared<SelfTalkImageLoader>();
    EXPECT_TRUE(cold.images->shutdown(30.0));
    *cold.values = settings;
    auto cold_talk = cold.make();
    cold_talk->reload();
    cold_talk->fire();
    ASSERT_EQ(cold.shown.size(), 1u);
    EXPECT_EQ(cold.shown[0].first, "第一句");
    EXPECT_TRUE(cold.pictures.empty());
    EXPECT_FALSE(cold.images->cached(picture));

    // A running loader has it decoded at the drawn size for a later pick.
    Rig warm;
    warm.images = std::make_shared<SelfTalkImageLoader>();
    *warm.values = settings;
    auto talk = warm.make();
    talk->reload();
    ASSERT_TRUE(pet::testing::process_events_until(
        [&] { return warm.images->cached(picture).has_value(); }, 30000));
    talk->fire();
    ASSERT_EQ(warm.pictures.size(), 1u);
    EXPECT_EQ(warm.pictures[0], QSize(242, 242));
    EXPECT_TRUE(warm.images->shutdown(30.0));
}

}  // namespace
}  // namespace pet::overlay
