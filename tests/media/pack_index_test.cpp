#include <gtest/gtest.h>

#include "pet/media/pack_checks.h"
#include "pet/media/pack_index.h"
#include "tests/media/pack_fixture.h"
#include "tests/support/temp_data_dir.h"

namespace pet::media {
namespace {
namespace fs = std::filesystem;
using json::Json;

TEST(SafeRelDir, Table) {
    struct Case {
        Json value;
        std::string expected;  // the result, or the error message
    };
    const std::vector<Case> cases = {
        {"./a//b/", "a/b"},
        {" a\\b ", "a/b"},
        {"..\\x", "d 不能包含 '..': ../x"},
        {"a/../b", "d 不能包含 '..': a/../b"},
        {"C:frames", "d 不能是绝对路径: C:frames"},
        {"/abs", "d 不能是绝对路径: /abs"},
        {".", "d 为空: ."},
        {"  ", "d 必须是非空字符串，收到 '  '"},
        {3, "d 必须是非空字符串，收到 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.dump());
        try {
            EXPECT_EQ(safe_rel_dir(c.value, "d"), c.expected);
        } catch (const IndexError_& error) {
            EXPECT_EQ(error.what(), c.expected);
        }
    }
}

Json valid_index() {
    return json::parse(R"({
        "schema": 1, "canvas": [640, 360], "fps": 24, "format": "lossless-frame-v1",
        "pipeline": "white-v6", "id": "cat",
        "clips": [{"name": "idle", "category": " IDLE ", "dir": "c/idle", "frames": 3,
                   "content_sha": ")" +
                       std::string(64, 'A') + R"("}]})");
}

TEST(ParseIndex, DefaultsAndNormalisedFields) {
    const CharacterIndex index = parse_index(valid_index());
    EXPECT_EQ(index.parts, (std::vector<std::string>{"core", "extra"}));
    EXPECT_EQ(index.name, "cat");
    ASSERT_EQ(index.clips.size(), 1u);
    EXPECT_EQ(index.clips[0].category, "idle");
    EXPECT_EQ(index.clips[0].part, "core");
    EXPECT_EQ(index.clips[0].key_every, 12);
    EXPECT_EQ(index.clips[0].content_sha, std::string(64, 'a'));
    EXPECT_EQ(index.categories().front().second, (std::vector<std::string>{"idle"}));
}

TEST(ParseIndex, RefusalsCarryTheirMessage) {
    struct Case {
        std::string pointer;  // JSON pointer of the member to change
        Json value;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"/schema", 2, "不支持的索引 schema: 2（本版支持 1）"},
        {"/schema", true, "schema 必须是整数，收到 True"},
        {"/canvas", {640}, "canvas 必须是两个正整数: [640]"},
        {"/fps", "24", "fps 必须是有限正数: '24'"},
        {"/format", "png", "不支持的存储格式: 'png'（支持 ['lossless-frame-v1']）"},
        {"/pipeline", "x", "不支持的处理链: 'x'（支持 ['unblend-white-v6', 'white-v6']）"},
        {"/parts", "core", "parts 必须是非空数组"},
        {"/clips", Json::array(), "clips 必须是非空数组"},
        {"/clips/0/frames", true, "clips[0].frames 必须是整数，收到 True"},
        {"/clips/0/frames", 12.0, "clips[0].frames 必须是整数，收到 12.0"},
        {"/clips/0/frames", 0, "clips[0].frames 必须 > 0: 0"},
        {"/clips/0/key_every", 0, "clips[0].key_every 必须 >= 1: 0"},
        {"/clips/0/part", "bonus", "clips[0].part 不在 parts 里: bonus"},
        {"/clips/0/content_sha", "abc", "clips[0].content_sha 必须是 64 位十六进制: 'abc'"},
        {"/clips/0/dir", "../x", "clips[0].dir 不能包含 '..': ../x"},
        {"/name", " ", "name 必须是非空字符串，收到 ' '"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        Json document = valid_index();
        document[Json::json_pointer(c.pointer)] = c.value;
        try {
            parse_index(document);
            ADD_FAILURE() << "accepted";
        } catch (const IndexError_& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    Json twice = valid_index();
    twice["clips"].push_back(twice["clips"][0]);
    EXPECT_THROW(parse_index(twice), IndexError_);
    EXPECT_THROW(parse_index(Json::array()), IndexError_);
}

TEST(LoadIndex, MissingIsNotInvalid) {
    pet::testing::TempDataDir data;
    EXPECT_EQ(load_index(data.root()), std::nullopt);
    data.write_file("character.json", "{nope");
    try {
        load_index(data.root());
        ADD_FAILURE() << "accepted";
    } catch (const IndexError_& error) {
        EXPECT_EQ(std::string(error.what()).rfind("character.json 不是合法 JSON: ", 0), 0u);
    }
}

class PackChecks : public pet::testing::DataDirTest {
  protected:
    void SetUp() override {
        pack_ = data_.root() / "cat" / "1.0-a-640x360";
        index_ = parse_index(testing::write_pack(pack_, clips_));
    }
    fs::path clip_dir(int i) const { return pack_ / "clips" / ("c" + std::to_string(i)); }

    std::vector<testing::FixtureClip> clips_ = [] {
        auto clips = testing::core_clips();
        clips[0].frames = 4;
        clips.push_back({"彩蛋", "random", 1, "extra"});
        return clips;
    }();
    fs::path pack_;
    CharacterIndex index_;
};

TEST_F(PackChecks, CompletePackHasNoGaps) {
    EXPECT_TRUE(core_gaps(pack_, index_).empty());
    const auto names = list_frame_files(clip_dir(0));
    ASSERT_TRUE(names);
    const Json meta = json::parse(pet::testing::read_file(clip_dir(0) / "meta.json"));
    const Admission ok =
        admissible(index_.clips[0], meta, *names, ENCODER_DESC, 24.0, {640, 360}, clip_dir(0));
    EXPECT_TRUE(ok.accepted) << ok.reason;
}

TEST_F(PackChecks, MissingCoreFrameIsAGapAndARefusal) {
    fs::remove(clip_dir(0) / frame_file_name(3));
    EXPECT_EQ(core_gaps(pack_, index_), (std::vector<std::string>{"待机"}));
    const Json meta = json::parse(pet::testing::read_file(clip_dir(0) / "meta.json"));
    const Admission refused = admissible(index_.clips[0], meta, *list_frame_files(clip_dir(0)),
                                         ENCODER_DESC, 24.0, {640, 360});
    EXPECT_FALSE(refused.accepted);
    EXPECT_EQ(refused.reason, "帧文件不连续或不完整（期望 4 个，实有 3，差 1）");
}

TEST_F(PackChecks, MissingCategoriesAndNoCore) {
    CharacterIndex only_extra = index_;
    only_extra.clips = {index_.clips.back()};
    EXPECT_EQ(core_gaps(pack_, only_extra), (std::vector<std::string>{"（无 core 段）"}));
    CharacterIndex no_drag = index_;
    no_drag.clips.erase(no_drag.clips.begin() + 4);
    EXPECT_EQ(core_gaps(pack_, no_drag), (std::vector<std::string>{"（缺 drag 类动作）"}));
}

TEST_F(PackChecks, DigestCaseMattersOnlyForCoreCompleteness) {
    Json meta = json::parse(pet::testing::read_file(clip_dir(1) / "meta.json"));
    std::string upper = meta["content_sha"];
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    meta["content_sha"] = upper;
    testing::write_text(clip_dir(1) / "meta.json", meta.dump());
    EXPECT_EQ(core_gaps(pack_, index_), (std::vector<std::string>{"走路"}));
    EXPECT_TRUE(admissible(index_.clips[1], meta, *list_frame_files(clip_dir(1)), ENCODER_DESC,
                           24.0, {640, 360})
                    .accepted);
}

TEST_F(PackChecks, AdmissionRefusalsInOrder) {
    const Json good = json::parse(pet::testing::read_file(clip_dir(2) / "meta.json"));
    const auto names = *list_frame_files(clip_dir(2));
    struct Case {
        std::string pointer;
        Json value;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"/frames", "2", "meta.frames 不是整数: '2'"},
        {"/frames", 3, "帧数不符: meta=3 索引=2"},
        {"/encoder", "x", "编码档不符: 'x' != '" + std::string(ENCODER_DESC) + "'"},
        {"/fps", false, "meta.fps 非法: False"},
        {"/fps", -1.0, "meta.fps 必须是有限正数: -1.0"},
        {"/fps", 25.0, "帧率不符: 25.0 != 24.0"},
        {"/canvas", {1280, 720}, "画布不符: (1280, 720) != [640, 360]"},
        {"/canvas", {"w", 1}, "meta 画布字段非法: ['w', 1]"},
        {"/content_sha", "", "meta 缺内容摘要（无法确认磁盘帧与索引一致）"},
        {"/content_sha", std::string(64, 'f'), "内容摘要与索引不符"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        Json meta = good;
        meta[Json::json_pointer(c.pointer)] = c.value;
        const Admission result =
            admissible(index_.clips[2], meta, names, ENCODER_DESC, 24.0, {640, 360});
        EXPECT_FALSE(result.accepted);
        EXPECT_EQ(result.reason, c.reason);
    }
    EXPECT_EQ(
        admissible(index_.clips[2], Json::array(), names, ENCODER_DESC, 24.0, {640, 360}).reason,
        "meta 不是对象");
}

// Activating a pack judges names and meta files only; what a frame holds is
// checked when a clip is admitted for playing.
TEST_F(PackChecks, FrameContentsAreForAdmissionNotForCoreGaps) {
    const struct {
        const char* name;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"another size", testing::webp_bytes(320, 180),
         "帧尺寸与画布不符: f_0001.webp 为 320x180，期望 [640, 360]"},
        {"not WebP", "garbage", "帧文件不是可读的 WebP: f_0001.webp"},
        {"empty", "", "帧文件不是可读的 WebP: f_0001.webp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int clip = 0; clip < 5; ++clip) {
            const int last = clip == 0 ? 4 : 2;
            for (int frame = 1; frame <= last; ++frame)
                testing::write_text(clip_dir(clip) / frame_file_name(frame), c.bytes);
        }
        EXPECT_TRUE(core_gaps(pack_, index_).empty());
        EXPECT_TRUE(set_active(pack_));

        const Json meta = json::parse(pet::testing::read_file(clip_dir(3) / "meta.json"));
        const Admission refused = admissible(index_.clips[3], meta, *list_frame_files(clip_dir(3)),
                                             ENCODER_DESC, 24.0, {640, 360}, clip_dir(3));
        EXPECT_FALSE(refused.accepted);
        EXPECT_EQ(refused.reason, c.reason);
    }
}

TEST_F(PackChecks, ClipDirectoryLinkedOutsideThePackIsRefused) {
    const fs::path outside = data_.root() / "elsewhere";
    fs::rename(clip_dir(4), outside);
    fs::create_directory_symlink(outside, clip_dir(4));
    EXPECT_EQ(resolve_clip_dir(pack_, index_.clips[4]), std::nullopt);
    EXPECT_EQ(core_gaps(pack_, index_), (std::vector<std::string>{"拖拽"}));
    // A link that stays inside the pack is fine.
    fs::remove(clip_dir(4));
    fs::rename(outside, pack_ / "real-drag");
    fs::create_directory_symlink(pack_ / "real-drag", clip_dir(4));
    EXPECT_EQ(resolve_clip_dir(pack_, index_.clips[4]), fs::canonical(pack_ / "real-drag"));
    EXPECT_TRUE(core_gaps(pack_, index_).empty());
}

}  // namespace
}  // namespace pet::media
