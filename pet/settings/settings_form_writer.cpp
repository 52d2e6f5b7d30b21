#include "pet/settings/settings_form_writer.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>

#include <algorithm>

#include "pet/base/config_value_rules.h"
#include "pet/config/config_view.h"
#include "pet/config/slot_routed_config.h"
#include "pet/coordination/feature_activation.h"
#include "pet/menu/fun_assets.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/color_picker.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;
using Value = std::optional<Json>;
using Reader = std::function<Value(const ModernSettingsDialog&)>;

namespace {

constexpr int SELF_TALK_TEXT_LIMIT = 120;

std::string utf8(const QString& text) {
    return text.toStdString();
}

Json json_of(const QVariant& data) {
    switch (data.typeId()) {
        case QMetaType::Bool:
            return data.toBool();
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return data.toLongLong();
        case QMetaType::Double:
        case QMetaType::Float:
            return data.toDouble();
        default:
            return utf8(data.toString());
    }
}

// --- readers of one control ---------------------------------------------------

Reader check(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* toggle = d.control<ToggleSwitch>(attribute);
        return toggle ? Value(toggle->isChecked()) : std::nullopt;
    };
}

Reader select_number(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(select->currentData().toDouble()) : std::nullopt;
    };
}

Reader select_whole(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(select->currentData().toLongLong()) : std::nullopt;
    };
}

// The item data as text; an empty choice gives `fallback`.
Reader select_text(const char* attribute, const char* fallback) {
    return [attribute, fallback](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        if (!select) {
            return std::nullopt;
        }
        const QString text = select->currentData().toString();
        return Value(text.isEmpty() ? std::string(fallback) : utf8(text));
    };
}

Reader select_data(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(json_of(select->currentData())) : std::nullopt;
    };
}

Reader spin_whole(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        if (auto* box = d.control<QSpinBox>(attribute)) {
            return Value(box->value());
        }
        if (auto* box = d.control<QDoubleSpinBox>(attribute)) {
            return Value(static_cast<long long>(std::llround(box->value())));
        }
        return std::nullopt;
    };
}

Reader spin_number(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        if (auto* box = d.control<QDoubleSpinBox>(attribute)) {
            return Value(box->value());
        }
        if (auto* box = d.control<QSpinBox>(attribute)) {
            return Value(static_cast<double>(box->value()));
        }
        return std::nullopt;
    };
}

// A percent box stored as a fraction.
Reader spin_fraction(const char* attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        const Value percent = spin_number(attribute)(d);
        return percent ? Value(percent->get<double>() / 100.0) : std::nullopt;
    };
}

QString plain_text(const QWidget* widget) {
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) {
        return edit->toPlainText();
    }
    if (auto* picker = qobject_cast<const ResourcePathPicker*>(widget)) {
        return picker->text();
    }
    if (auto* picker = qobject_cast<const ColorPicker*>(widget)) {
        return picker->text();
    }
    return {};
}

Reader text(const char* attribute, bool stripped) {
    return [attribute, stripped](const ModernSettingsDialog& d) -> Value {
        auto* widget = d.control<QWidget>(attribute);
        if (!widget) {
            return std::nullopt;
        }
        const QString value = plain_text(widget);
        return Value(utf8(stripped ? value.trimmed() : value));
    };
}

// A path field stripped; empty gives `fallback`.
Reader path_or(const char* attribute, const char* fallback) {
    return [attribute, fallback](const ModernSettingsDialog& d) -> Value {
        const Value value = text(attribute, true)(d);
        if (value && value->get<std::string>().empty()) {
            return Value(std::string(fallback));
        }
        return value;
    };
}

// A record of fields, each from its control; absent when `anchor` is.
struct Field {
    const char* name;
    Reader read;
};

Reader record(const char* anchor, std::vector<Field> fields) {
    return [anchor, fields = std::move(fields)](const ModernSettingsDialog& d) -> Value {
        if (!d.control<QWidget>(anchor)) {
            return std::nullopt;
        }
        Json out = Json::object();
        for (const Field& field : fields) {
            if (const Value value = field.read(d)) {
                out[field.name] = *value;
            }
        }
        return Value(std::move(out));
    };
}

// The stored record with only the fields that changed since opening
// replaced, so a field another writer changed meanwhile survives.
Json merge_changed_fields(const Json& value, const Json& baseline, const Json& stored) {
    Json out = stored.is_object() ? stored : Json::object();
    for (const auto& [field, current] : value.items()) {
        const bool moved = !baseline.is_object() || !baseline.contains(field) ||
                           baseline[field] != current || !out.contains(field);
        if (moved) {
            out[field] = current;
        }
    }
    return out;
}

// --- the derived rows ----------------------------------------------------------

Value interval_bound(const ModernSettingsDialog& d, bool larger) {
    const Value a = spin_number("min_spin")(d);
    const Value b = spin_number("max_spin")(d);
    if (!a || !b) {
        return std::nullopt;
    }
    const auto [low, high] = ordered_interval(a->get<double>(), b->get<double>());
    return Value(larger ? high : low);
}

Value self_talk_texts(const ModernSettingsDialog& d) {
    auto* widget = d.control<QWidget>("texts_edit");
    return widget ? Value(self_talk_texts_from(plain_text(widget))) : std::nullopt;
}

Value easter_egg(const ModernSettingsDialog& d) {
    const Value enabled = check("egg_enabled_check")(d);
    if (!enabled) {
        return std::nullopt;
    }
    Json out = Json{{"enabled", *enabled}};
    if (const Value title = text("egg_title_edit", false)(d)) {
        out["title"] = *title;
    }
    if (const Value hint = text("egg_hint_edit", false)(d)) {
        out["hint"] = *hint;
    }
    if (auto* avatar = d.control<ResourcePathPicker>("egg_avatar_picker")) {
        out["avatar"] =
            utf8(pet::menu::store_fun_asset(avatar->text(), pet::menu::diduruvude_image_path()));
    }
    if (auto* folder = d.control<ResourcePathPicker>("egg_image_dir_picker")) {
        out["image_dir"] =
            utf8(pet::menu::store_fun_asset(folder->text(), pet::menu::default_popup_image_dir()));
    }
    return Value(std::move(out));
}

// Global events and agent layers, compared as one value; the stored form
// is chosen at writing time.
Value dialogue_phrases(const ModernSettingsDialog& d) {
    if (!d.dialogue) {
        return std::nullopt;
    }
    d.dialogue->flush_scope();
    Json agents = Json::object();
    for (const auto& [layer, texts] : d.dialogue->scope_buffer) {
        if (layer.isEmpty()) {
            continue;
        }
        Json events = d.dialogue->scope_values(layer);
        if (!events.empty()) {
            agents[utf8(layer)] = std::move(events);
        }
    }
    return Value(Json{{"global", d.dialogue->phrase_values()}, {"agents", std::move(agents)}});
}

Value dialogue_scope(const ModernSettingsDialog& d) {
    return d.dialogue ? Value(utf8(d.dialogue->scope)) : std::nullopt;
}

Value harness_target(const ModernSettingsDialog& d) {
    auto* select = d.control<ModernSelect>("harness_launch_target_select");
    if (!select) {
        return std::nullopt;
    }
    return Value(
        harness_target_from(select->currentData().toString(), d.harness_desktop_available));
}

Value click_sound_pack(const ModernSettingsDialog& d) {
    auto* picker = d.control<ClickSoundPackPicker>("click_sound_picker");
    return picker ? Value(picker->value()) : std::nullopt;
}

Value quick_launch(const ModernSettingsDialog& d) {
    return d.quick_launch_editor ? Value(d.quick_launch_editor->apps()) : std::nullopt;
}

// Guards that are more than "the control is there".
Reader when(std::function<bool(const ModernSettingsDialog&)> guard, Reader read) {
    return [guard = std::move(guard), read = std::move(read)](const ModernSettingsDialog& d) {
        return guard(d) ? read(d) : std::nullopt;
    };
}

bool with_island(const ModernSettingsDialog&) {
    return pet::features::is_active("dynamic_island");
}

FormRow key(std::string name, FormScope scope, Reader read, std::string feature = {}) {
    FormRow row;
    row.key = std::move(name);
    row.scope = scope;
    row.value = std::move(read);
    row.feature = std::move(feature);
    return row;
}

FormRow record_key(std::string name, Reader read, std::string feature = {}) {
    FormRow row = key(std::move(name), FormScope::Global, std::move(read), std::move(feature));
    row.merge = merge_changed_fields;
    return row;
}

FormRow step(const char* name, std::string feature = {}) {
    FormRow row;
    row.step = name;
    row.key = name;
    row.feature = std::move(feature);
    return row;
}

constexpr FormScope PET = FormScope::Pet;
constexpr FormScope GLOBAL = FormScope::Global;

std::vector<FormRow> build_write_order() {
    std::vector<FormRow> r;
    r.push_back(key("scale", PET, select_number("scale_combo")));
    r.push_back(key("spawn_inherit_size", GLOBAL, check("spawn_inherit_size_check")));
    r.push_back(key("spawn_scale", GLOBAL, select_number("spawn_scale_combo")));
    r.push_back(key("on_top", GLOBAL, check("on_top_check")));
    r.push_back(key("show_dock_icon", GLOBAL, check("dock_icon_check")));
    r.push_back(key("no_move", GLOBAL, check("no_move_check")));
    r.push_back(key("mouse_through", GLOBAL, check("mouse_through_check")));
    r.push_back(key("drag_physics", PET, check("drag_physics_check")));
    r.push_back(key("drop_gravity", PET, check("drop_gravity_check")));
    r.push_back(key("throw_strength", PET, select_text("throw_strength_select", "standard")));
    r.push_back(key("slingshot_enabled", GLOBAL, check("slingshot_check")));
    r.push_back(key("collision_enabled", PET, check("collision_enabled_check")));
    r.push_back(key("collision_restitution", GLOBAL, spin_number("collision_restitution_spin")));
    r.push_back(key("collision_friction", GLOBAL, spin_number("collision_friction_spin")));
    r.push_back(key("collision_mass_scale", GLOBAL, spin_number("collision_mass_scale_spin")));
    r.push_back(key("collision_impulse_cap", GLOBAL, spin_number("collision_impulse_cap_spin")));
    r.push_back(key("collision_sound_enabled", PET, check("collision_sound_check")));
    r.push_back(key("collision_sound_volume", PET, spin_fraction("collision_sound_volume_spin")));
    r.push_back(key("lock_position", GLOBAL, check("lock_position_check")));
    r.push_back(key("shift_drag", GLOBAL, check("shift_drag_check")));
    r.push_back(key("pet_opacity", GLOBAL, spin_whole("pet_opacity_spin")));
    r.push_back(key("click_sound_enabled", PET, check("click_sound_check")));
    r.push_back(key("click_sound_pack", PET, click_sound_pack));
    r.push_back(key("click_sound_volume", PET, spin_fraction("click_sound_volume_spin")));
    r.push_back(
        record_key("dynamic_island",
                   record("island_enabled_check",
                          {{"enabled", check("island_enabled_check")},
                           {"show_icon", check("island_icon_check")},
                           {"show_name", check("island_name_check")},
                           {"show_info", check("island_info_check")},
                           {"info_mode", select_text("island_info_mode_select", "time")},
                           {"custom_text", text("island_custom_text_edit", true)},
                           {"show_status", check("island_status_check")},
                           {"style", select_text("island_style_select", "dark")},
                           {"opacity", spin_number("island_opacity_spin")},
                           {"accent", select_text("island_accent_select", "blue")},
                           {"icon", select_text("island_icon_select", "auto")},
                           {"click_action", select_text("island_click_action_select", "expand")},
                           {"hidden_chat", check("island_hidden_chat_check")},
                           {"event_effects", check("island_event_effects_check")},
                           {"edge_dock", check("island_edge_dock_check")},
                           {"collision_enabled", check("island_collision_check")}}),
                   "dynamic_island"));
    r.push_back(key("click_show_balance", PET, check("click_balance_check"), "dynamic_island"));
    r.push_back(key("click_show_self_talk", PET, check("click_self_talk_check")));
    r.push_back(key("self_talk_speak_enabled", PET, check("click_self_talk_speak_check"), "voice"));
    r.push_back(key("self_talk_voice_precache_enabled", GLOBAL,
                    check("self_talk_voice_precache_check"), "voice"));
    r.push_back(key("music_sing_enabled", GLOBAL, check("music_sing_check"), "music"));
    r.push_back(key("music_lyric_enabled", GLOBAL, check("music_lyric_check"), "music"));
    r.push_back(
        key("music_lyric_lead_seconds", GLOBAL, spin_number("music_lyric_lead_spin"), "music"));
    r.push_back(step(STEP_MUSIC_SOURCE, "music"));
    r.push_back(key("agent_cost_enabled", GLOBAL, check("agent_cost_check"), "agent_link"));
    r.push_back(key("golden_spin_on_click", GLOBAL, check("golden_spin_click_check")));
    r.push_back(key("golden_spin_direct", GLOBAL, check("golden_spin_direct_check")));
    r.push_back(key("edge_probe_enabled", GLOBAL, check("edge_probe_check")));
    r.push_back(key("balance_refresh_minutes", GLOBAL,
                    when(with_island, spin_whole("balance_refresh_spin"))));
    r.push_back(key("balance_tier_labels_mode", GLOBAL,
                    when(with_island, select_text("balance_tier_mode_select", "default"))));
    r.push_back(key("balance_tier_label_peak", GLOBAL,
                    when(with_island, text("balance_tier_peak_edit", true))));
    r.push_back(key("balance_tier_label_idle", GLOBAL,
                    when(with_island, text("balance_tier_idle_edit", true))));
    r.push_back(key("balance_tier_color_enabled", GLOBAL,
                    when(with_island, check("balance_tier_color_check"))));
    r.push_back(key("auto_hide_fullscreen", GLOBAL, check("auto_hide_fullscreen_check")));
    r.push_back(key("allow_cross_screen", GLOBAL, check("cross_screen_check"), "cross_screen"));
    r.push_back(key("cursor_hidden_passthrough", GLOBAL, check("cursor_hidden_passthrough_check")));
    r.push_back(
        key("stream_capture_mode", GLOBAL, check("stream_capture_check"), "stream_capture"));
    r.push_back(key("playback_speed", PET, select_number("speed_select")));
    r.push_back(key("animation_gap_seconds", GLOBAL, spin_number("gap_spin")));
    r.push_back(key("idle_low_fps_enabled", GLOBAL, check("idle_low_fps_check")));
    r.push_back(key("self_talk_enabled", PET, check("self_talk_check")));
    r.push_back(key("self_talk_bubble_style", PET, select_data("bubble_style_select")));
    r.push_back(key("self_talk_min_interval", PET,
                    [](const ModernSettingsDialog& d) { return interval_bound(d, false); }));
    r.push_back(key("self_talk_max_interval", PET,
                    [](const ModernSettingsDialog& d) { return interval_bound(d, true); }));
    r.push_back(key("self_talk_duration_seconds", PET, spin_number("self_talk_duration_spin")));
    r.push_back(key("self_talk_texts", PET, self_talk_texts));
    r.push_back(key("self_talk_image_dir", PET, text("self_talk_image_dir_picker", false)));
    r.push_back(key("self_talk_image_scale", PET, spin_whole("self_talk_image_scale_spin")));
    r.push_back(key("self_talk_image_chance", PET, spin_whole("self_talk_image_chance_spin")));
    r.push_back(key("bubble_text_scale", PET, spin_whole("bubble_text_scale_spin")));
    r.push_back(key("dialogue_mode", GLOBAL, select_text("dialogue_mode_select", "legacy")));
    FormRow phrases = key("dialogue_phrases", GLOBAL, dialogue_phrases);
    phrases.merge = [](const Json& value, const Json&, const Json& stored) {
        return dialogue_phrases_from(value["global"], value["agents"], stored);
    };
    r.push_back(std::move(phrases));
    r.push_back(key("dialogue_last_scope", GLOBAL, dialogue_scope));
    r.push_back(record_key(
        "agent_link",
        record("agent_sound_check",
               {{"sound_enabled", check("agent_sound_check")},
                {"sound_start_enabled", check("agent_sound_start_check")},
                {"sound_done_enabled", check("agent_sound_done_check")},
                {"sound_error_enabled", check("agent_sound_error_check")},
                {"sound_start_path", path_or("agent_sound_start_picker", "builtin:agent-start")},
                {"sound_done_path", path_or("agent_sound_done_picker", "builtin:agent-done")},
                {"sound_error_path", path_or("agent_sound_error_picker", "builtin:agent-error")},
                {"sound_volume", spin_fraction("agent_sound_volume_spin")},
                {"sound_cooldown_seconds", spin_number("agent_sound_cooldown_spin")}}),
        "agent_link"));
    r.push_back(key("todo_reminder_enabled", GLOBAL, check("todo_reminder_check"), "todo"));
    r.push_back(
        key("todo_reminder_lead_minutes", GLOBAL, spin_whole("todo_reminder_lead_spin"), "todo"));
    r.push_back(key("todo_reminder_speak", GLOBAL, check("todo_reminder_speak_check"), "todo"));
    r.push_back(step(STEP_VOICE_CHIME, "voice"));
    r.push_back(step(STEP_FESTIVAL, "festival"));
    r.push_back(record_key(
        "context_menu_appearance",
        record("menu_theme_select", {{"theme", select_text("menu_theme_select", "system")},
                                     {"density", select_text("menu_density_select", "standard")},
                                     {"corner_radius", select_whole("menu_radius_select")},
                                     {"ui_font", select_text("menu_font_select", "system")},
                                     {"ui_font_size", select_whole("menu_font_size_select")},
                                     {"translucent", check("menu_translucent_check")},
                                     {"opacity", spin_number("menu_opacity_spin")},
                                     {"light_background", text("light_background_picker", false)},
                                     {"light_foreground", text("light_foreground_picker", false)},
                                     {"light_hover", text("light_hover_picker", false)},
                                     {"dark_background", text("dark_background_picker", false)},
                                     {"dark_foreground", text("dark_foreground_picker", false)},
                                     {"dark_hover", text("dark_hover_picker", false)}})));
    r.push_back(record_key("menu_easter_egg", easter_egg));
    r.push_back(key("quick_launch_apps", GLOBAL, quick_launch, "quick_launch"));
    r.push_back(step(STEP_AI));
    r.push_back(step(STEP_FILE_INTERPRET));
    r.push_back(step(STEP_NETWORK));
    r.push_back(step(STEP_MUSIC_PLAYER, "music"));
    r.push_back(step(STEP_QUIET));
    r.push_back(step(STEP_WEATHER, "weather"));
    r.push_back(step(STEP_DIVINATION, "divination"));
    r.push_back(step(STEP_HOTKEYS));
    r.push_back(key("autostart_wanted", GLOBAL, check("autostart_check")));
    r.push_back(key("harness_autostart", GLOBAL, check("harness_autostart_check")));
    r.push_back(key("harness_launch_target", GLOBAL, harness_target));
    r.push_back(step(STEP_FEATURES));
    return r;
}

bool feature_on(const std::string& feature) {
    return feature.empty() || pet::features::is_active(feature);
}

}  // namespace

Json FormStepView::get(const std::string& key, const Json& default_value) const {
    return config_.get(key, default_value);
}

void FormStepView::set(const std::string& key, Json value) {
    config_.set(key, std::move(value));
}

const std::vector<FormRow>& form_write_order() {
    static const std::vector<FormRow> rows = build_write_order();
    return rows;
}

void FormBaseline::capture(const ModernSettingsDialog& dialog) {
    values_.clear();
    for (const FormRow& row : form_write_order()) {
        if (!row.value) {
            continue;
        }
        if (const Value value = row.value(dialog)) {
            values_[row.key] = *value;
        }
    }
}

std::optional<Json> FormBaseline::at_open(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? std::nullopt : std::optional<Json>(found->second);
}

FormWrite write_form(ModernSettingsDialog& dialog, const FormBaseline& baseline) {
    pet::ConfigView& config = *dialog.config;
    FormWrite result;
    // Keys the form leaves alone keep what other writers stored while the
    // window was open; the keys it writes take the form's value.
    config.reload();
    FormStepView step_view(config);
    bool pet_key_written = false;
    for (const FormRow& row : form_write_order()) {
        if (!feature_on(row.feature)) {
            continue;
        }
        if (!row.step.empty()) {
            const auto found = dialog.page_steps.find(row.step);
            if (found != dialog.page_steps.end() && found->second) {
                found->second(step_view);
            }
            continue;
        }
        const Value value = row.value(dialog);
        if (!value) {
            continue;
        }
        const Value at_open = baseline.at_open(row.key);
        if (at_open && *at_open == *value) {
            continue;
        }
        Json stored_value =
            row.merge ? row.merge(*value, at_open.value_or(Json()), config.get(row.key, nullptr))
                      : *value;
        config.set(row.key, std::move(stored_value));
        result.written.push_back(row.key);
        pet_key_written = pet_key_written || row.scope == FormScope::Pet;
    }
    // The flag that this pet's own settings were chosen by the user goes
    // with the per-pet keys it marks.
    if (pet_key_written && !config.instance_id().empty() &&
        dynamic_cast<pet::SlotRoutedConfig*>(&config) != nullptr) {
        config.set("user_customized", true);
        result.written.emplace_back("user_customized");
    }
    result.saved = config.save();
    return result;
}

std::pair<double, double> ordered_interval(double a, double b) {
    return {std::min(a, b), std::max(a, b)};
}

Json self_talk_texts_from(const QString& text) {
    Json lines = Json::array();
    for (const QString& line : text.split('\n')) {
        const QString stripped = line.trimmed();
        if (!stripped.isEmpty()) {
            lines.push_back(utf8(stripped.left(SELF_TALK_TEXT_LIMIT)));
        }
    }
    if (lines.empty()) {
        for (const std::string_view line : pet::config::DEFAULT_SELF_TALK_TEXTS) {
            lines.push_back(std::string(line));
        }
    }
    return lines;
}

std::string harness_target_from(const QString& data, bool desktop_available) {
    if (data.isEmpty() || (data == "desktop" && !desktop_available)) {
        return "auto";
    }
    return utf8(data);
}

Json dialogue_phrases_from(const Json& global, const Json& agents, const Json& stored) {
    const bool two_level =
        stored.is_object() && (stored.contains("global") || stored.contains("agents"));
    const Json events = global.is_object() ? global : Json::object();
    if ((agents.is_object() && !agents.empty()) || two_level) {
        return Json{{"global", events}, {"agents", agents.is_object() ? agents : Json::object()}};
    }
    return events;
}

}  // namespace pet::settings
