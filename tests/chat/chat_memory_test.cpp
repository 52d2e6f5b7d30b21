// The per-character memory store on real files: remember commands, the
// read-modify-write operations, eviction, damaged files and extraction's
// merge rules.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>

#include "pet/chat/chat_memory.h"
#include "pet/chat/memory_entry_rules.h"
#include "pet/chat/memory_payload.h"
#include "pet/chat/remember_command.h"
#include "tests/support/temp_data_dir.h"

namespace {

namespace fs = std::filesystem;
using pet::json::Json;
using namespace pet::chat;

const QDateTime START(QDate(2026, 6, 1), QTime(12, 0), QTimeZone(8 * 3600));

TEST(RememberCommand, PrefixesBothColonsAndBodies) {
    struct Case {
        std::string text;
        std::optional<std::pair<std::string, std::string>> expected;  // body, layer
    };
    const std::vector<Case> cases = {
        {"记住：我不吃辣", {{"我不吃辣", "fact"}}},
        {"  记住:  我不吃辣 ", {{"我不吃辣", "fact"}}},
        {"记住偏好：不吃香菜", {{"不吃香菜", "user"}}},
        {"记住偏好:不吃香菜", {{"不吃香菜", "user"}}},
        {"记住教训：别用 rm -rf", {{"别用 rm -rf", "lesson"}}},
        {"记住话题:装修", {{"装修", "topic"}}},
        {"记住：", {{"", "fact"}}},
        {"请记住：我不吃辣", std::nullopt},
        {"记住我", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto command = parse_remember_command(c.text);
        ASSERT_EQ(command.has_value(), c.expected.has_value());
        if (command) {
            EXPECT_EQ(command->body, c.expected->first);
            EXPECT_EQ(command->layer, c.expected->second);
        }
    }
}

TEST(MemoryPath, SessionRootPerPet) {
    const fs::path dir = "/data";
    EXPECT_EQ(memory_path(dir, "", "cat"), fs::path("/data/sessions/cat/memory.json"));
    EXPECT_EQ(memory_path(dir, "slot-0", "cat"), fs::path("/data/sessions/cat/memory.json"));
    EXPECT_EQ(memory_path(dir, "slot-3", "cat"), fs::path("/data/sessions-slot-3/cat/memory.json"));
}

class MemoryStore : public pet::testing::DataDirTest {
  protected:
    fs::path file() const { return data_.root() / "sessions" / "cat" / "memory.json"; }

    ChatMemoryOptions options(int max_entries = MAX_ENTRIES,
                              int max_total_chars = MAX_TOTAL_CHARS) const {
        ChatMemoryOptions out;
        out.clock = [now = now_] { return *now; };
        out.max_entries = max_entries;
        out.max_total_chars = max_total_chars;
        return out;
    }
    ChatMemory store(int max_entries = MAX_ENTRIES, int max_total_chars = MAX_TOTAL_CHARS) const {
        return ChatMemory(file(), options(max_entries, max_total_chars));
    }
    void advance_days(double days) {
        *now_ = now_->addMSecs(static_cast<qint64>(days * 86400.0 * 1000.0));
    }
    std::string now_text() const { return iso_text(*now_); }
    void seed(const std::vector<Json>& entries) const {
        data_.write_file(fs::relative(file(), data_.root()),
                         pet::json::dump(Json{{"version", 1}, {"entries", entries}}));
    }
    std::vector<Json> on_disk() const {
        return pet::json::parse(pet::testing::read_file(file()))["entries"]
            .get<std::vector<Json>>();
    }
    Json stored(const std::string& id, const std::string& text, const std::string& layer, int hits,
                double age_days, const std::string& source = "auto") const {
        const std::string time = iso_text(now_->addMSecs(static_cast<qint64>(-age_days * 86400e3)));
        return Json{{"id", id},       {"text", text},       {"source", source},
                    {"layer", layer}, {"created_at", time}, {"updated_at", time},
                    {"hits", hits}};
    }

    std::shared_ptr<QDateTime> now_ = std::make_shared<QDateTime>(START);
};

TEST_F(MemoryStore, AddCreatesThenReaffirms) {
    ChatMemory memory = store();
    const auto first = memory.add("记住：我不吃辣");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->second);
    std::vector<std::string> keys;
    for (const auto& [key, value] : first->first.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "text", "source", "layer", "keywords",
                                              "created_at", "updated_at", "hits"}));
    EXPECT_EQ(first->first["text"], "我不吃辣");
    EXPECT_EQ(first->first["source"], "manual");
    EXPECT_EQ(first->first["layer"], "fact");
    EXPECT_EQ(first->first["keywords"], Json({"我不", "不吃", "吃辣"}));
    EXPECT_EQ(first->first["created_at"], "2026-06-01T12:00:00+08:00");
    ASSERT_TRUE(memory.add("我喜欢猫"));

    advance_days(1);
    const auto again = memory.add("我不吃辣");
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->second);
    const std::vector<Json> entries = on_disk();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["text"], "我不吃辣");
    EXPECT_EQ(entries[0]["hits"], 2);
    EXPECT_EQ(entries[0]["updated_at"], now_text());
    EXPECT_EQ(entries[0]["created_at"], "2026-06-01T12:00:00+08:00");
    // The written form: two-space JSON, non-ASCII as is, no final newline.
    const std::string text = pet::testing::read_file(file());
    EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"entries\": [", 0), 0u);
    EXPECT_NE(text.find("我不吃辣"), std::string::npos);
    EXPECT_NE(text.back(), '\n');

    EXPECT_FALSE(memory.add("   "));
    EXPECT_FALSE(memory.add("记住："));
}

TEST_F(MemoryStore, ManualAddRevivesAnArchivedTopicAndKeepsUnknownKeys) {
    Json topic = stored("t1", "装修", "topic", 3, 30);
    topic["archived"] = true;
    topic["colour"] = {{"keep", "me"}};
    seed({stored("f1", "我养猫", "fact", 1, 1), topic});
    ChatMemory memory = store();
    const auto revived = memory.add("装修");
    ASSERT_TRUE(revived);
    EXPECT_FALSE(revived->second);
    const std::vector<Json> entries = on_disk();
    EXPECT_EQ(entries[0]["id"], "t1");
    EXPECT_FALSE(entries[0].contains("archived"));
    EXPECT_EQ(entries[0]["last_hit_at"], now_text());
    EXPECT_EQ(entries[0]["colour"], Json({{"keep", "me"}}));
    EXPECT_EQ(entries[0]["layer"], "topic");
}

TEST_F(MemoryStore, EvictsTheFewestHitsOldestFirst) {
    std::vector<Json> full;
    for (int i = 0; i < 100; ++i) {
        full.push_back(stored("e" + std::to_string(i), "记忆" + std::to_string(i), "fact",
                              i == 7 || i == 9 ? 1 : 2, i == 9 ? 5 : 1));
    }
    seed(full);
    ChatMemory memory = store();
    ASSERT_TRUE(memory.add("新来的"));
    std::vector<Json> entries = on_disk();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries[0]["text"], "新来的");
    for (const Json& entry : entries) {
        EXPECT_NE(entry["id"], "e9");  // hits 1 and the older of the two
    }

    // Characters: eight texts of 500 fill 4000; a new one pushes the
    // least-hit one out, whatever its own hits.
    std::vector<Json> long_texts;
    for (int i = 0; i < 8; ++i) {
        long_texts.push_back(stored("L" + std::to_string(i),
                                    std::string(499, static_cast<char>('a' + i)) + "!", "fact",
                                    i == 3 ? 1 : 5, 1));
    }
    seed(long_texts);
    ASSERT_TRUE(memory.add(std::string(600, 'z')));  // cut to 500
    entries = on_disk();
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0]["text"], std::string(500, 'z'));
    for (const Json& entry : entries) {
        EXPECT_NE(entry["id"], "L3");
    }
}

TEST_F(MemoryStore, DamagedFileReadsEmptyAndIsKeptBeforeTheFirstWrite) {
    const std::vector<std::string> damaged = {"{not json", "[1, 2]", "{\"entries\": 3}",
                                              std::string("{\"entries\": [\"\xff\"]}")};
    for (const std::string& bytes : damaged) {
        SCOPED_TRACE(bytes);
        fs::remove_all(file().parent_path());
        data_.write_file(fs::relative(file(), data_.root()), bytes);
        ChatMemory memory = store();
        EXPECT_TRUE(memory.load().empty());
        ASSERT_TRUE(memory.add("我不吃辣"));
        const std::vector<Json> entries = on_disk();
        ASSERT_EQ(entries.size(), 1u);
        int copies = 0;
        for (const auto& item : fs::directory_iterator(file().parent_path())) {
            if (item.path().filename().string().rfind("memory.json.corrupt-", 0) == 0) {
                ++copies;
                EXPECT_EQ(pet::testing::read_file(item.path()), bytes);
            }
        }
        EXPECT_EQ(copies, 1);
    }
}

TEST_F(MemoryStore, AutomaticOpsNeverChangeLayersNorReviveArchivedTopics) {
    Json archived = stored("t1", "准备去日本旅行", "topic", 4, 20);
    archived["archived"] = true;
    seed({stored("u1", "我不吃辣", "user", 1, 2, "manual"), archived,
          stored("f1", "我养猫", "fact", 1, 3)});
    const std::string before_topic = on_disk()[1].dump();
    ChatMemory memory = store();
    const Json ops = Json::parse(R"([
        {"op": "update", "text": "我不吃辣", "layer": "fact"},
        {"op": "ADD", "text": "准备去日本旅行"},
        {"op": "ADD", "text": "准备去日本旅行了"},
        {"op": "NOPE", "text": "x"}, 3
    ])");
    ASSERT_TRUE(memory.apply_ops(ops));
    std::vector<Json> entries = on_disk();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]["id"], "u1");
    EXPECT_EQ(entries[0]["layer"], "user");
    EXPECT_EQ(entries[0]["hits"], 2);
    EXPECT_EQ(entries[0]["updated_at"], on_disk()[0]["created_at"]);
    // The archived topic only counts the hit: same place, times and mark.
    Json topic = entries[1];
    EXPECT_EQ(topic["hits"], 5);
    topic["hits"] = 4;
    EXPECT_EQ(topic.dump(), before_topic);

    // The same rewording by hand is a new entry.
    ASSERT_TRUE(
        memory.apply_ops(Json::parse(R"([{"op": "ADD", "text": "准备去日本旅行了"}])"), "manual"));
    entries = on_disk();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0]["text"], "准备去日本旅行了");
    EXPECT_EQ(entries[0]["source"], "manual");
}

TEST_F(MemoryStore, ForgetOfUnknownTextsWritesNothingAndAutoForgetsOnlyAutoEntries) {
    seed({stored("m1", "我不吃辣", "fact", 1, 1, "manual"), stored("a1", "我养猫", "fact", 1, 1)});
    const fs::file_time_type written = fs::last_write_time(file());
    const std::string bytes = pet::testing::read_file(file());
    ChatMemory memory = store();
    EXPECT_FALSE(memory.apply_ops(Json::parse(R"([{"op": "FORGET", "text": "没有这条"}])")));
    EXPECT_FALSE(memory.apply_ops(Json::parse(R"([{"op": "FORGET", "text": "我不吃辣"}])")));
    EXPECT_FALSE(memory.apply_ops(Json::array()));
    EXPECT_EQ(pet::testing::read_file(file()), bytes);
    EXPECT_EQ(fs::last_write_time(file()), written);

    ASSERT_TRUE(memory.apply_ops(Json::parse(
        R"([{"op": "FORGET", "text": "我养猫"}, {"op": "FORGET", "text": "我不吃辣"}])")));
    std::vector<Json> entries = on_disk();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["id"], "m1");
    ASSERT_TRUE(
        memory.apply_ops(Json::parse(R"([{"op": "FORGET", "text": "我不吃辣"}])"), "manual"));
    EXPECT_TRUE(on_disk().empty());
}

TEST_F(MemoryStore, LayerArchiveRemoveAndClear) {
    Json archived = stored("t1", "装修", "topic", 1, 20);
    archived["archived"] = true;
    seed({stored("f1", "我养猫", "fact", 1, 1), archived});
    ChatMemory memory = store();

    ASSERT_TRUE(memory.update_layer("f1", "Topic"));
    EXPECT_EQ(on_disk()[0]["layer"], "topic");
    EXPECT_EQ(on_disk()[0]["last_hit_at"], now_text());
    ASSERT_TRUE(memory.update_layer("t1", "fact"));
    EXPECT_FALSE(on_disk()[1].contains("archived"));
    ASSERT_TRUE(memory.update_layer("t1", "topic"));
    ASSERT_TRUE(memory.set_archived("t1", true));
    EXPECT_EQ(on_disk()[1]["archived"], true);
    advance_days(1);
    ASSERT_TRUE(memory.restore_topic("t1"));
    EXPECT_EQ(on_disk()[1]["archived"], false);
    EXPECT_EQ(on_disk()[1]["updated_at"], now_text());

    const auto grouped = memory.load_grouped();
    EXPECT_EQ(grouped.size(), 4u);
    EXPECT_EQ(grouped.at("topic").size(), 2u);
    EXPECT_TRUE(grouped.at("user").empty());

    const std::string bytes = pet::testing::read_file(file());
    EXPECT_TRUE(memory.remove("nope"));
    EXPECT_TRUE(memory.update_layer("nope", "user"));
    EXPECT_EQ(pet::testing::read_file(file()), bytes);
    ASSERT_TRUE(memory.remove("f1"));
    ASSERT_TRUE(memory.remove("t1"));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(memory.clear());
    ASSERT_TRUE(memory.add("我不吃辣"));
    EXPECT_TRUE(memory.clear());
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MemoryStore, LoadCompletesCopiesWithoutWriting) {
    Json old = stored("t1", "装修", "topic", 1, 20);
    Json bare = Json{{"id", "b"}, {"text", "升级到 4.4.0"}, {"layer", "Fancy"}};
    seed({old, bare, Json(5)});
    const std::string bytes = pet::testing::read_file(file());
    const std::vector<Json> loaded = store().load();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0]["archived"], true);
    EXPECT_EQ(loaded[1]["layer"], "fact");
    EXPECT_EQ(loaded[1]["keywords"], Json({"升级", "级到", "4.4.0", "4.4", "4.0"}));
    EXPECT_EQ(pet::testing::read_file(file()), bytes);
}

TEST_F(MemoryStore, PayloadCarriesSnapshotEntriesAndTheHitCallback) {
    ChatMemory memory = store();
    const MemoryPayload empty = memory_payload(memory, true);
    EXPECT_EQ(empty.session_key, memory.path().string());
    EXPECT_FALSE(empty.note_hits);
    ASSERT_TRUE(memory.add("记住偏好：我不吃辣"));
    ASSERT_TRUE(memory.add("记住：我养猫"));
    const MemoryPayload payload = memory_payload(memory, true);
    EXPECT_EQ(payload.entries.size(), 2u);
    EXPECT_EQ(payload.text, std::string(USER_SNAPSHOT_HEADER) + "\n- 我不吃辣");
    EXPECT_TRUE(payload.note_hits);
    const MemoryPayload off = memory_payload(memory, false);
    EXPECT_TRUE(off.session_key.empty());
    EXPECT_TRUE(off.entries.empty());

    const fs::path config_dir = data_.root();
    EXPECT_EQ(injection_text(true, config_dir, "", "cat", "我养猫吗", 2, {}, *now_),
              std::string(USER_SNAPSHOT_HEADER) + "\n- 我不吃辣\n\n" + std::string(RECALL_HEADER) +
                  "\n- 我养猫");
    EXPECT_EQ(injection_text(false, config_dir, "", "cat", "我养猫吗"), "");
}

}  // namespace
