#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "pet/base/program_assets.h"
#include "pet/menu/menu_layout_editing.h"
#include "pet/menu/menu_layout_resolver.h"
#include "tests/support/temp_data_dir.h"

namespace pet::menu {
namespace {

// The registry's ids: the shipped default must place each of them once.
const ActionIds& all_ids() {
    static const ActionIds ids = {"dozedeviv",
                                  "chat",
                                  "look_screen",
                                  "screen_capture",
                                  "animations_hub",
                                  "character",
                                  "playback_speed",
                                  "size",
                                  "drag_physics",
                                  "no_move",
                                  "on_top",
                                  "autostart",
                                  "return_corner",
                                  "hide_pet",
                                  "spawn_pet",
                                  "clear_spawned_pets",
                                  "agent_cost",
                                  "music_pause",
                                  "music_next",
                                  "music_prev",
                                  "music_quit",
                                  "music_lyric_align",
                                  "music_open_netease",
                                  "music_open_qqmusic",
                                  "music_open_kugou",
                                  "music_open_soda",
                                  "memory_trim",
                                  "golden_spin",
                                  "edge_probe",
                                  "quick_launch",
                                  "balance",
                                  "harness",
                                  "deepseek_web",
                                  "check_update",
                                  "github_project",
                                  "quark_download",
                                  "agent_link",
                                  "proactive_screen",
                                  "quiet_mode",
                                  "modern_settings",
                                  "todo_panel",
                                  "voice_chime_now",
                                  "voice_chime_toggle",
                                  "festival_now",
                                  "festival_toggle",
                                  "divination_draw",
                                  "weather",
                                  "weather_cities",
                                  "network_info",
                                  "quit"};
    return ids;
}

Json action(const std::string& id, Json extra = Json::object()) {
    Json node{{"type", "action"}, {"id", id}, {"visible", true}};
    node.update(extra);
    return node;
}

Json separator(const std::string& id) {
    return Json{{"type", "separator"}, {"id", id}, {"visible", true}};
}

Json submenu(const std::string& id, Json children, Json extra = Json::object()) {
    Json node{{"type", "submenu"}, {"id", id}, {"visible", true}, {"label", id}};
    node.update(extra);
    node["children"] = std::move(children);
    return node;
}

// A stored document that newer defaults leave alone (not "user").
Json custom_doc(Json nodes) {
    return Json{{"schema_version", 1}, {"layout_id", "custom"}, {"nodes", std::move(nodes)}};
}

std::vector<std::string> ids_of(const Json& level) {
    std::vector<std::string> ids;
    for (const Json& node : level) {
        ids.push_back(node_type(node) == "separator" ? "|" : node_id(node));
    }
    return ids;
}

using Ids = std::vector<std::string>;

void collect_actions(const Json& level, std::vector<std::string>& out) {
    for (const Json& node : level) {
        if (node_type(node) == "action") {
            out.push_back(node_id(node));
        }
        if (node.contains("children")) {
            collect_actions(node["children"], out);
        }
    }
}

TEST(MenuLayout, ShippedDefaultResolvesUnchangedAndMeetsItsConstraints) {
    const ResolvedMenuLayout resolved = resolve_menu_layout(nullptr, all_ids(), all_ids());
    EXPECT_EQ(resolved.source, LayoutSource::Default);
    EXPECT_TRUE(resolved.diagnostics.empty());

    const Json layout = load_default_menu_layout();
    EXPECT_EQ(layout["layout_id"], DEFAULT_LAYOUT_ID);
    std::vector<std::string> placed;
    collect_actions(layout["nodes"], placed);
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(placed, Ids(all_ids().begin(), all_ids().end()));

    const Json& nodes = layout["nodes"];
    EXPECT_EQ(node_id(nodes[0]), "dozedeviv");
    bool music_found = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const Json& node = nodes[i];
        // The settings window's canonical form, so an untouched default is
        // stored as null.
        for (const char* key : {"type", "id", "visible"}) {
            EXPECT_TRUE(node.contains(key)) << node.dump();
        }
        if (node_type(node) == "action") {
            EXPECT_FALSE(node.contains("label")) << node.dump();
        }
        if (node_type(node) == "submenu" && node["label"] == "音乐") {
            music_found = true;
        }
        if (node_id(node) == "weather") {
            EXPECT_EQ(node["section"], "tools");
            const bool beside = node_id(nodes[i + 1]) == "weather_cities" ||
                                node_id(nodes[i - 1]) == "weather_cities";
            EXPECT_TRUE(beside);
        }
    }
    EXPECT_TRUE(music_found);
    EXPECT_THROW(load_default_menu_layout("modern-default-v2"), MenuLayoutError);
}

TEST(MenuLayout, AnUnusableDefaultGivesTheSafeMenu) {
    const struct {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"missing", nullptr},
        {"not json", "{\"schema_version\": 1,"},
        {"not an object", "[]"},
        {"other id", R"({"schema_version": 1, "layout_id": "other", "nodes": []})"},
        {"schema 2", R"({"schema_version": 2, "layout_id": "modern-default-v1", "nodes": []})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDataDir dir;
        if (c.content) {
            dir.write_file("modern-default-v1.json", c.content);
        }
        const auto resolved = resolve_menu_layout_with(nullptr, all_ids(), all_ids(), dir.root());
        EXPECT_EQ(resolved.source, LayoutSource::Fallback);
        EXPECT_EQ(resolved.diagnostics, Ids{DIAG_DEFAULT_UNAVAILABLE});
        EXPECT_EQ(ids_of(resolved.nodes), (Ids{"modern_settings", "quit"}));
        // The editor's merge is then a no-op rather than an error.
        const Json user{{"schema_version", 1}, {"layout_id", "user"}, {"nodes", Json::array()}};
        const auto [merged, added] = merge_default_menu_actions_with(user, all_ids(), dir.root());
        EXPECT_EQ(merged, user);
        EXPECT_TRUE(added.empty());
    }
}

TEST(MenuLayout, StructuralErrorsGiveTheFallbackWithEveryError) {
    const Json flawless = Json::array({action("chat")});
    const struct {
        const char* name;
        Json document;
        Ids diagnostics;
    } cases[] = {
        {"schema 2",
         Json{{"schema_version", 2}, {"layout_id", "user"}, {"nodes", flawless}},
         {"unsupported-schema:2"}},
        {"no schema",
         Json{{"layout_id", "user"}, {"nodes", flawless}},
         {"unsupported-schema:null"}},
        {"schema as text",
         Json{{"schema_version", "1"}, {"nodes", flawless}},
         {"unsupported-schema:\"1\""}},
        {"duplicate, one hidden",
         custom_doc({action("chat"), submenu("s", {action("chat", {{"visible", false}})})}),
         {"duplicate-action:chat"}},
        {"three levels",
         custom_doc({submenu("a", {submenu("b", {submenu("c", {action("chat")})})})}),
         {"submenu-depth-exceeded:b", "submenu-depth-exceeded:c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = resolve_menu_layout(c.document, all_ids(), all_ids());
        EXPECT_EQ(resolved.source, LayoutSource::Fallback);
        EXPECT_EQ(resolved.diagnostics, c.diagnostics);
        EXPECT_EQ(ids_of(resolved.nodes), (Ids{"modern_settings", "quit"}));
    }
    // The fallback holds only what the host offers.
    ActionIds without_settings = all_ids();
    without_settings.erase("modern_settings");
    const auto resolved = resolve_menu_layout(custom_doc({action("chat"), action("chat")}),
                                              all_ids(), without_settings);
    EXPECT_EQ(ids_of(resolved.nodes), Ids{"quit"});
}

// A user document saved before `network_info` existed: the default with
// that action taken out.
Json user_doc_without_network_info() {
    Json document = load_default_menu_layout();
    document["layout_id"] = "user";
    Json& nodes = document["nodes"];
    nodes.erase(std::remove_if(nodes.begin(), nodes.end(),
                               [](const Json& n) { return node_id(n) == "network_info"; }),
                nodes.end());
    return document;
}

std::ptrdiff_t index_in(const Json& level, const std::string& id) {
    const auto ids = ids_of(level);
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : found - ids.begin();
}

TEST(MenuLayout, NewerDefaultActionsLandBesideTheirDefaultNeighbour) {
    Json document = user_doc_without_network_info();
    // The user moved balance to the top.
    Json& nodes = document["nodes"];
    const auto balance_at = index_in(nodes, "balance");
    Json balance = nodes[balance_at];
    nodes.erase(nodes.begin() + balance_at);
    nodes.insert(nodes.begin(), balance);

    auto resolved = resolve_menu_layout(document, all_ids(), all_ids());
    EXPECT_EQ(resolved.source, LayoutSource::Normalized);
    EXPECT_EQ(resolved.diagnostics, Ids{"default-action-added:network_info"});
    EXPECT_EQ(index_in(resolved.nodes, "network_info"), index_in(resolved.nodes, "balance") + 1);
    EXPECT_EQ(index_in(resolved.nodes, "balance"), 0);

    // Balance moved into a submenu: the next nearer neighbour of the
    // default's level decides.
    Json moved = user_doc_without_network_info();
    Json& level = moved["nodes"];
    const Json default_nodes = load_default_menu_layout()["nodes"];
    const auto default_at = index_in(default_nodes, "network_info");
    const std::string before_balance = node_id(default_nodes[default_at - 2]);
    level.erase(level.begin() + index_in(level, "balance"));
    level.push_back(submenu("user.submenu-1", {action("balance")}));
    const auto [merged, added] = merge_default_menu_actions(moved, all_ids());
    EXPECT_EQ(added, Ids{"default-action-added:network_info"});
    EXPECT_EQ(index_in(merged["nodes"], "network_info"),
              index_in(merged["nodes"], before_balance) + 1);
    EXPECT_EQ(moved, [&] {
        Json unchanged = user_doc_without_network_info();
        Json& l = unchanged["nodes"];
        l.erase(l.begin() + index_in(l, "balance"));
        l.push_back(submenu("user.submenu-1", {action("balance")}));
        return unchanged;
    }()) << "the document passed in is not changed";

    // Only "user" documents are merged.
    Json other = user_doc_without_network_info();
    other["layout_id"] = "custom";
    resolved = resolve_menu_layout(other, all_ids(), all_ids());
    EXPECT_EQ(resolved.source, LayoutSource::User);
    EXPECT_EQ(index_in(resolved.nodes, "network_info"), -1);
}

TEST(MenuLayout, ADefaultSubmenuTheUserLacksComesBackWithOnlyItsNewChildren) {
    // A user document without the music group whose player entries sit at
    // the top: only the controls come back, inside the group.
    Json document = load_default_menu_layout();
    document["layout_id"] = "user";
    Json& nodes = document["nodes"];
    nodes.erase(nodes.begin() + index_in(nodes, "music"));
    for (const char* id :
         {"music_open_netease", "music_open_qqmusic", "music_open_kugou", "music_open_soda"}) {
        nodes.push_back(action(id, {{"visible", false}}));
    }
    const auto [merged, added] = merge_default_menu_actions(document, all_ids());
    const Json& music = merged["nodes"][index_in(merged["nodes"], "music")];
    EXPECT_EQ(ids_of(music["children"]),
              (Ids{"music_pause", "music_next", "music_prev", "music_lyric_align", "music_quit"}));
    EXPECT_EQ(added.size(), 5u);
}

TEST(MenuLayout, NormalizationsRepairAndReport) {
    ActionIds available = all_ids();
    available.erase("look_screen");
    const struct {
        const char* name;
        Json nodes;
        Ids resolved;
        Ids diagnostics;
    } cases[] = {
        {"hidden stays hidden",
         {action("chat"), action("weather", {{"visible", false}}), action("modern_settings"),
          action("quit")},
         {"chat", "modern_settings", "quit"},
         {}},
        {"missing quit",
         {action("chat"), action("modern_settings")},
         {"chat", "modern_settings", "quit"},
         {"required-action-restored:quit"}},
        {"hidden quit",
         {action("quit", {{"visible", nullptr}}), action("modern_settings")},
         {"modern_settings", "quit"},
         {"required-action-restored:quit"}},
        {"required inside a submenu counts",
         {submenu("s", {action("quit"), action("modern_settings")})},
         {"s"},
         {}},
        {"unknown visible",
         {action("foo"), action("modern_settings"), action("quit")},
         {"modern_settings", "quit"},
         {"unknown-action:foo"}},
        {"unknown hidden",
         {action("foo", {{"visible", false}}), action("modern_settings"), action("quit")},
         {"modern_settings", "quit"},
         {}},
        {"empty submenus vanish",
         {submenu("a", {action("look_screen")}), submenu("b", {separator("s1"), separator("s2")}),
          action("modern_settings"), action("quit")},
         {"modern_settings", "quit"},
         {}},
        {"separators tidied",
         {separator("1"), separator("2"), action("chat"), separator("3"), separator("4"),
          action("look_screen"), separator("5"), action("modern_settings"), action("quit"),
          separator("6")},
         {"chat", "|", "modern_settings", "quit"},
         {}},
        {"separator before an unavailable last entry",
         {action("modern_settings"), action("quit"), separator("1"), action("look_screen")},
         {"modern_settings", "quit"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = resolve_menu_layout(custom_doc(c.nodes), all_ids(), available);
        EXPECT_EQ(ids_of(resolved.nodes), c.resolved);
        EXPECT_EQ(resolved.diagnostics, c.diagnostics);
        EXPECT_EQ(resolved.source,
                  c.diagnostics.empty() ? LayoutSource::User : LayoutSource::Normalized);
    }
}

TEST(MenuLayout, ResolvedNodesKeepOnlyWhatTheMenuNeeds) {
    const std::string fifty(50, 'y');
    // A hand-edited title of megabytes would be laid out at every opening.
    std::string huge_label;
    for (int i = 0; i < 200000; ++i) {
        huge_label += "标题";
    }
    const auto resolved = resolve_menu_layout(
        custom_doc({submenu("s",
                            {action("chat", {{"alias", "  " + fifty + "  "},
                                             {"icon",
                                              {{"kind", "file"},
                                               {"path", std::string(3000, 'p')},
                                               {"display", "stretch"}}}}),
                             action("look_screen", {{"icon", nullptr}, {"section", "a"}}),
                             action("size", {{"icon", {{"kind", "file"}, {"display", "cover"}}}}),
                             action("on_top", {{"alias", "   "}, {"label", "gone"}})},
                            {{"alias", std::string(50, 'z')}, {"label", 7}}),
                    submenu("long", {action("character")}, {{"label", "  " + huge_label + "  "}}),
                    action("modern_settings"), action("quit")}),
        all_ids(), all_ids());
    ASSERT_EQ(resolved.diagnostics, Ids{});
    const Json& group = resolved.nodes[0];
    EXPECT_EQ(group["alias"], std::string(40, 'z'));
    EXPECT_EQ(group["label"], "7");
    EXPECT_FALSE(group.contains("icon"));
    const Json& children = group["children"];
    EXPECT_EQ(children[0]["alias"], std::string(40, 'y'));
    EXPECT_EQ(children[0]["icon"],
              (Json{{"kind", "file"}, {"path", std::string(2048, 'p')}, {"display", "contain"}}));
    EXPECT_EQ(children[1]["icon"], "none");
    EXPECT_EQ(children[1]["section"], "a");
    EXPECT_EQ(children[2]["icon"]["display"], "cover");
    EXPECT_EQ(children[3], action("on_top"));
    std::string forty_chars;
    for (int i = 0; i < 20; ++i) {
        forty_chars += "标题";
    }
    EXPECT_EQ(resolved.nodes[1]["label"], forty_chars);
}

TEST(MenuLayout, MaterializedSeparatorsFollowSectionChanges) {
    Json document =
        custom_doc({action("a", {{"section", "a"}}), action("b", {{"section", "a"}}),
                    action("c", {{"section", "b"}}), 17, action("d", {{"section", "c"}})});
    document["nodes"][2]["id"] = "user.separator-1";  // a taken id is skipped
    const Json result = materialize_implicit_separators(document);
    EXPECT_EQ(ids_of(result["nodes"]), (Ids{"a", "b", "|", "user.separator-1", "|", "d"}));
    EXPECT_EQ(result["nodes"][2]["id"], "user.separator-2");
    EXPECT_EQ(result["nodes"][4]["id"], "user.separator-3");

    // Submenus are numbered first; a level holding a separator is kept.
    const Json nested = materialize_implicit_separators(custom_doc(
        {action("x", {{"section", "1"}}), action("y", {{"section", "2"}}),
         submenu("s", {action("p", {{"section", "a"}}), action("q", {{"section", "b"}})}),
         submenu("t", {action("m", {{"section", "a"}}), separator("keep"),
                       action("n", {{"section", "b"}})})}));
    EXPECT_EQ(nested["nodes"][3]["children"][1]["id"], "user.separator-1");
    EXPECT_EQ(nested["nodes"][1]["id"], "user.separator-2");
    EXPECT_EQ(ids_of(nested["nodes"][4]["children"]), (Ids{"m", "|", "n"}));
}

// Any document the configuration can hold resolves to a valid tree.
void expect_valid_level(const Json& level, int depth, const ActionIds& available,
                        std::set<std::string>& seen) {
    ASSERT_TRUE(level.is_array());
    for (std::size_t i = 0; i < level.size(); ++i) {
        const Json& node = level[i];
        ASSERT_EQ(node["visible"], true);
        const std::string type = node_type(node);
        if (type == "separator") {
            ASSERT_GT(i, 0u);
            ASSERT_LT(i + 1, level.size());
            ASSERT_NE(node_type(level[i - 1]), "separator");
        } else if (type == "action") {
            ASSERT_TRUE(available.count(node_id(node))) << node_id(node);
            ASSERT_TRUE(seen.insert(node_id(node)).second) << node_id(node);
        } else {
            ASSERT_EQ(type, "submenu");
            ASSERT_EQ(depth, 0);
            ASSERT_FALSE(node["children"].empty());
            expect_valid_level(node["children"], depth + 1, available, seen);
        }
    }
}

Json random_value(std::mt19937& rng, int depth);

Json random_node(std::mt19937& rng, int depth) {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> v(all_ids().begin(), all_ids().end());
        v.insert(v.end(), {"foo", "", "music", "user.separator-1"});
        return v;
    }();
    static const char* types[] = {"action", "action", "action", "separator", "submenu", "other"};
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    if (pick(12) == 0) {
        return random_value(rng, depth);
    }
    Json node = Json::object();
    node["type"] = types[pick(6)];
    if (pick(10)) {
        node["id"] = ids[pick(ids.size())];
    }
    if (pick(4) == 0) {
        node["visible"] = random_value(rng, depth + 1);
    }
    if (pick(4) == 0) {
        node["section"] =
            pick(2) ? Json(std::string(1, char('a' + pick(3)))) : random_value(rng, 3);
    }
    if (pick(5) == 0) {
        node["alias"] = pick(2) ? Json(std::string(pick(60), 'w')) : random_value(rng, 3);
    }
    if (pick(5) == 0) {
        node["icon"] = pick(2) ? Json{{"kind", "file"},
                                      {"path", random_value(rng, 3)},
                                      {"display", random_value(rng, 3)}}
                               : random_value(rng, 3);
    }
    if ((node["type"] == "submenu" || pick(8) == 0) && depth < 3) {
        Json children = Json::array();
        for (std::size_t i = pick(6); i > 0; --i) {
            children.push_back(random_node(rng, depth + 1));
        }
        node["children"] = pick(10) ? children : random_value(rng, 3);
    }
    return node;
}

Json random_value(std::mt19937& rng, int depth) {
    switch (std::uniform_int_distribution<int>(0, depth > 2 ? 4 : 6)(rng)) {
        case 0:
            return nullptr;
        case 1:
            return std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        case 2:
            return std::uniform_int_distribution<int>(-2, 3)(rng);
        case 3:
            return 0.5;
        case 4:
            return "t";
        case 5:
            return Json::array({random_value(rng, depth + 1)});
        default:
            return Json{{"k", random_value(rng, depth + 1)}};
    }
}

TEST(MenuLayout, RandomDocumentsAlwaysResolveToAValidTree) {
    std::mt19937 rng(20261215);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (int round = 0; round < 3000; ++round) {
        Json document = Json::object();
        if (pick(8)) {
            document["schema_version"] = pick(10) ? Json(1) : random_value(rng, 3);
        }
        document["layout_id"] = pick(2) ? "user" : "custom";
        Json nodes = Json::array();
        for (int i = pick(12); i > 0; --i) {
            nodes.push_back(random_node(rng, 0));
        }
        document["nodes"] = pick(15) ? nodes : random_value(rng, 3);
        ActionIds available;
        for (const std::string& id : all_ids()) {
            if (pick(5)) {
                available.insert(id);
            }
        }
        const auto resolved = resolve_menu_layout(document, all_ids(), available);
        SCOPED_TRACE(document.dump());
        std::set<std::string> seen;
        expect_valid_level(resolved.nodes, 0, available, seen);
        for (const char* id : REQUIRED_MENU_ACTIONS) {
            EXPECT_EQ(seen.count(id), available.count(id)) << id;
        }
        if (resolved.source == LayoutSource::Fallback) {
            EXPECT_FALSE(resolved.diagnostics.empty());
        }
        if (HasFailure()) {
            return;
        }
        // The editor's helpers take any document too.
        materialize_implicit_separators(merge_default_menu_actions(document, all_ids()).first);
    }
}

}  // namespace
}  // namespace pet::menu
