#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <set>
#include <stdexcept>

#include "pet/media/clip_library.h"
#include "pet/sprite/body_box_geometry.h"
#include "tests/sprite/fake_clip_library.h"

namespace pet::sprite {
namespace {

// A library that only answers where its geometry lives, or fails to.
class RootOnlyLibrary : public pet::testing::FakeClipLibrary {
  public:
    explicit RootOnlyLibrary(std::optional<std::filesystem::path> root, bool fails = false)
        : FakeClipLibrary("tester", std::move(root)), fails_(fails) {}

    std::optional<std::filesystem::path> geometry_root() const override {
        if (fails_) {
            throw std::runtime_error("asset directory gone");
        }
        return FakeClipLibrary::geometry_root();
    }

  private:
    bool fails_;
};

// An asset root whose manifest gives the body box (in 640×360 pixels).
class AssetRoot {
  public:
    explicit AssetRoot(const char* body_box_json) {
        std::ofstream(path() / "manifest.json") << R"({"body_box": )" << body_box_json << "}";
    }
    std::filesystem::path path() const { return dir_.path().toStdString(); }

  private:
    QTemporaryDir dir_;
};

BodyBoxHost host_of(const media::ClipLibrary* library, double scale = 1.0, int width = 0,
                    int height = 0) {
    BodyBoxHost host;
    host.library = library;
    host.scale = scale;
    host.width = width;
    host.height = height;
    return host;
}

TEST(StableBodyBox, ScalesTheCatalogueBoxWithHalvesToEven) {
    const AssetRoot assets("[30, 50, 130, 250]");
    RootOnlyLibrary library(assets.path());
    BodyBoxHost host = host_of(&library, 0.85, 544, 332);
    // 30 × 0.85 = 25.5 → 26 and 50 × 0.85 = 42.5 → 42; the 30 px drawing
    // margin (25.5 → 26) and the capture headroom push the box down.
    EXPECT_EQ(stable_body_local_rect(host), QRect(26, 26 + 42, 85, 170));
    host.capture_headroom = 40;
    EXPECT_EQ(stable_body_local_rect(host), QRect(26, 40 + 26 + 42, 85, 170));
    host.scale = 0.001;  // a box shrunk below a pixel keeps one
    EXPECT_EQ(stable_body_local_rect(host).size(), QSize(1, 1));
}

TEST(StableBodyBox, WithoutABodyBoxTheWholeWindowIsTheBody) {
    const AssetRoot no_box("\"not a box\"");
    RootOnlyLibrary library(no_box.path());
    const BodyBoxHost host = host_of(&library, 0.72, 461, 281);
    EXPECT_EQ(stable_body_local_rect(host), QRect(0, 0, 461, 281));
}

TEST(HostGeometryRoot, FollowsThePlayingLibraryThenTheSprites) {
    const AssetRoot own("[0, 0, 640, 360]");
    const AssetRoot sprite("[100, 100, 200, 200]");
    RootOnlyLibrary own_library(own.path());
    RootOnlyLibrary rootless(std::nullopt);
    RootOnlyLibrary failing(sprite.path(), /*fails=*/true);
    RootOnlyLibrary sprite_library(sprite.path());

    BodyBoxHost host = host_of(&own_library);
    host.sprite_libraries = {&sprite_library};
    EXPECT_EQ(host_geometry_root(host), own.path());
    // A host whose own library has no root (or none at all) takes the first
    // sprite library that answers with one; failures are passed over.
    host.library = &rootless;
    host.sprite_libraries = {&failing, &rootless, &sprite_library};
    EXPECT_EQ(host_geometry_root(host), sprite.path());
    EXPECT_EQ(stable_body_local_rect(host), QRect(100, 30 + 100, 100, 100));
    host.library = &failing;
    host.sprite_libraries = {};
    EXPECT_EQ(host_geometry_root(host), std::nullopt);
}

}  // namespace
}  // namespace pet::sprite
