#include "pet/settings/settings_form_writer.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>

#include <algorithm>

#include "pet/base/config_value_rules.h"
#include "pet/base/text_chars.h"
#include "pet/config/config_view.h"
#include "pet/config/slot_routed_config.h"
#include "pet/config_schema/config_keys.h"
#include "pet/coordination/feature_activation.h"
#include "pet/menu/fun_assets.h"
#include "pet/menu/menu_layout_document.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/color_picker.h"
#include "pet/settings/dialogue_phrase_controls.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/quick_launch_editor.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_menu_layout_editor.h"
#include "pet/settings/settings_row_catalogue.h"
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

Reader check(QString attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* toggle = d.control<ToggleSwitch>(attribute);
        return toggle ? Value(toggle->isChecked()) : std::nullopt;
    };
}

Reader select_number(QString attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(select->currentData().toDouble()) : std::nullopt;
    };
}

Reader select_whole(QString attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(select->currentData().toLongLong()) : std::nullopt;
    };
}

// The item data as text; an empty choice gives `fallback`.
Reader select_text(QString attribute, std::string fallback) {
    return [attribute, fallback](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        if (!select) {
            return std::nullopt;
        }
        const QString text = select->currentData().toString();
        return Value(text.isEmpty() ? fallback : utf8(text));
    };
}

Reader select_data(QString attribute) {
    return [attribute](const ModernSettingsDialog& d) -> Value {
        auto* select = d.control<ModernSelect>(attribute);
        return select ? Value(json_of(select->currentData())) : std::nullopt;
    };
}

Reader spin_whole(QString attribute) {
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

Reader spin_number(QString attribute) {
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
Reader spin_fraction(QString attribute) {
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

Reader text(QString attribute, bool stripped) {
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
Reader path_or(QString attribute, std::string fallback) {
    return [attribute, fallback](const ModernSettingsDialog& d) -> Value {
        const Value value = text(attribute, true)(d);
        if (value && value->get<std::string>().empty()) {
            return Value(fallback);
        }
        return value;
    };
}

// A record of fields, each from its control; absent when `anchor` is.
struct Field {
    std::string name;
    Reader read;
};

Reader record(QString anchor, std::vector<Field> fields) {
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

Value menu_layout(const ModernSettingsDialog& d) {
    return d.menu_layout_editor ? Value(stored_menu_layout(d.menu_layout_editor->value()))
                                : std::nullopt;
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

// Whether the key is each pet's own comes from the key table.
FormScope scope_of(const std::string& name) {
    return pet::config::is_per_pet_key(name) ? FormScope::Pet : FormScope::Global;
}

FormRow key(std::string name, Reader read, std::string feature = {}) {
    FormRow row;
    row.scope = scope_of(name);
    row.key = std::move(name);
    row.value = std::move(read);
    row.feature = std::move(feature);
    return row;
}

FormRow record_key(std::string name, Reader read, std::string feature = {}) {
    FormRow row = key(std::move(name), std::move(read), std::move(feature));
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

const RowSpec& spec_of(const char* row_key) {
    const RowSpec* spec = find_row_spec(QString::fromUtf8(row_key));
    Q_ASSERT_X(spec, "settings form", "the writer names a row the catalogue lacks");
    return *spec;
}

// How a catalogue row's control gives its value, from the row's control
// kind and its key's default: a select stores what its default is (a whole
// number, a number or a word, the default when the choice is empty), a
// percent box a fraction, a text field its trimmed text.
Reader control_reader(const RowSpec& spec) {
    const QString& attribute = spec.attribute;
    switch (spec.control) {
        case RowControl::Toggle:
            return check(attribute);
        case RowControl::Select:
            if (spec.default_value.is_number_integer()) {
                return select_whole(attribute);
            }
            if (spec.default_value.is_number()) {
                return select_number(attribute);
            }
            return select_text(attribute, spec.default_value.get<std::string>());
        case RowControl::IntSpin:
            return spec.percent_of_fraction ? spin_fraction(attribute) : spin_whole(attribute);
        case RowControl::DoubleSpin:
            return spec.percent_of_fraction ? spin_fraction(attribute) : spin_number(attribute);
        case RowControl::LineEdit:
            return text(attribute, true);
        case RowControl::Color:
            return text(attribute, false);
        case RowControl::FilePath:
        case RowControl::DirPath:
            return path_or(attribute, spec.default_value.get<std::string>());
        case RowControl::Button:
            break;
    }
    return [](const ModernSettingsDialog&) -> Value { return std::nullopt; };
}

// A catalogue row's key, written from its control.
FormRow row_key(const char* row_key, std::string feature = {}) {
    const RowSpec& spec = spec_of(row_key);
    return key(spec.stored_key, control_reader(spec), std::move(feature));
}

// A field of a record from its catalogue row.
Field row_field(const char* row_key) {
    const RowSpec& spec = spec_of(row_key);
    return {spec.stored_key, control_reader(spec)};
}

// A record whose presence follows the control of the row `anchor`.
FormRow record_of_rows(const char* record_name, const char* anchor, std::vector<Field> fields,
                       std::string feature = {}) {
    return record_key(record_name, record(spec_of(anchor).attribute, std::move(fields)),
                      std::move(feature));
}

std::vector<FormRow> build_write_order() {
    std::vector<FormRow> r;
    r.push_back(row_key("scale"));
    r.push_back(row_key("spawn_inherit_size"));
    r.push_back(row_key("spawn_scale"));
    r.push_back(row_key("on_top"));
    r.push_back(row_key("dock_icon"));
    r.push_back(row_key("no_move"));
    r.push_back(key("mouse_through", check("mouse_through_check")));
    r.push_back(row_key("drag_physics"));
    r.push_back(row_key("drop_gravity"));
    r.push_back(row_key("throw_strength"));
    r.push_back(row_key("slingshot_enabled"));
    r.push_back(row_key("collision_enabled"));
    r.push_back(row_key("collision_restitution"));
    r.push_back(row_key("collision_friction"));
    r.push_back(row_key("collision_mass_scale"));
    r.push_back(row_key("collision_impulse_cap"));
    r.push_back(row_key("collision_sound_enabled"));
    r.push_back(row_key("collision_sound_volume"));
    r.push_back(row_key("lock_position"));
    r.push_back(row_key("shift_drag"));
    r.push_back(row_key("pet_opacity"));
    r.push_back(key("click_sound_enabled", check("click_sound_check")));
    r.push_back(key("click_sound_pack", click_sound_pack));
    r.push_back(key("click_sound_volume", spin_fraction("click_sound_volume_spin")));
    r.push_back(record_of_rows(
        "dynamic_island", "dynamic_island_enabled",
        {row_field("dynamic_island_enabled"), row_field("dynamic_island_icon"),
         row_field("dynamic_island_name"), row_field("dynamic_island_info"),
         row_field("dynamic_island_info_mode"), row_field("dynamic_island_custom_text"),
         row_field("dynamic_island_status"), row_field("dynamic_island_style"),
         row_field("dynamic_island_opacity"), row_field("dynamic_island_accent"),
         row_field("dynamic_island_icon_value"), row_field("dynamic_island_click_action"),
         row_field("dynamic_island_hidden_chat"), row_field("dynamic_island_event_effects"),
         row_field("dynamic_island_edge_dock"), row_field("dynamic_island_collision")},
        "dynamic_island"));
    r.push_back(key("click_show_balance", check("click_balance_check"), "dynamic_island"));
    r.push_back(key("click_show_self_talk", check("click_self_talk_check")));
    r.push_back(key("self_talk_speak_enabled", check("click_self_talk_speak_check"), "voice"));
    r.push_back(
        key("self_talk_voice_precache_enabled", check("self_talk_voice_precache_check"), "voice"));
    r.push_back(row_key("music_sing", "music"));
    r.push_back(row_key("music_lyric", "music"));
    r.push_back(row_key("music_lyric_lead", "music"));
    r.push_back(step(STEP_MUSIC_SOURCE, "music"));
    r.push_back(key("agent_cost_enabled", check("agent_cost_check"), "agent_link"));
    r.push_back(key("golden_spin_on_click", check("golden_spin_click_check")));
    r.push_back(key("golden_spin_direct", check("golden_spin_direct_check")));
    r.push_back(row_key("edge_probe"));
    for (const char* balance : {"balance_refresh", "balance_tier_mode", "balance_tier_peak",
                                "balance_tier_idle", "balance_tier_color"}) {
        const RowSpec& spec = spec_of(balance);
        r.push_back(key(spec.stored_key, when(with_island, control_reader(spec))));
    }
    r.push_back(row_key("auto_hide_fullscreen"));
    r.push_back(row_key("cross_screen", "cross_screen"));
    r.push_back(row_key("cursor_hidden_passthrough"));
    r.push_back(row_key("stream_capture", "stream_capture"));
    r.push_back(row_key("playback_speed"));
    r.push_back(row_key("animation_gap"));
    r.push_back(row_key("idle_low_fps"));
    r.push_back(key("self_talk_enabled", check("self_talk_check")));
    r.push_back(key("self_talk_bubble_style", select_data("bubble_style_select")));
    r.push_back(key("self_talk_min_interval",
                    [](const ModernSettingsDialog& d) { return interval_bound(d, false); }));
    r.push_back(key("self_talk_max_interval",
                    [](const ModernSettingsDialog& d) { return interval_bound(d, true); }));
    r.push_back(key("self_talk_duration_seconds", spin_number("self_talk_duration_spin")));
    r.push_back(key("self_talk_texts", self_talk_texts));
    r.push_back(key("self_talk_image_dir", text("self_talk_image_dir_picker", false)));
    r.push_back(key("self_talk_image_scale", spin_whole("self_talk_image_scale_spin")));
    r.push_back(key("self_talk_image_chance", spin_whole("self_talk_image_chance_spin")));
    r.push_back(row_key("bubble_text_scale"));
    r.push_back(key("dialogue_mode", select_text("dialogue_mode_select", "legacy")));
    FormRow phrases = key("dialogue_phrases", dialogue_phrases);
    phrases.merge = [](const Json& value, const Json&, const Json& stored) {
        return dialogue_phrases_from(value["global"], value["agents"], stored);
    };
    r.push_back(std::move(phrases));
    r.push_back(key("dialogue_last_scope", dialogue_scope));
    r.push_back(record_of_rows("agent_link", "agent_sound_enabled",
                               {row_field("agent_sound_enabled"),
                                {"sound_start_enabled", check("agent_sound_start_check")},
                                {"sound_done_enabled", check("agent_sound_done_check")},
                                {"sound_error_enabled", check("agent_sound_error_check")},
                                row_field("agent_sound_start"),
                                row_field("agent_sound_done"),
                                row_field("agent_sound_error"),
                                row_field("agent_sound_volume"),
                                row_field("agent_sound_cooldown")},
                               "agent_link"));
    r.push_back(row_key("todo_reminder_enabled", "todo"));
    r.push_back(row_key("todo_reminder_lead_minutes", "todo"));
    r.push_back(row_key("todo_reminder_speak", "todo"));
    r.push_back(step(STEP_VOICE_CHIME, "voice"));
    r.push_back(step(STEP_FESTIVAL, "festival"));
    r.push_back(record_of_rows(
        "context_menu_appearance", "menu_theme",
        {row_field("menu_theme"), row_field("menu_density"), row_field("menu_radius"),
         row_field("menu_font"), row_field("menu_font_size"), row_field("menu_translucent"),
         row_field("menu_opacity"), row_field("light_background"), row_field("light_foreground"),
         row_field("light_hover"), row_field("dark_background"), row_field("dark_foreground"),
         row_field("dark_hover")}));
    r.push_back(key("context_menu_layout", menu_layout));
    r.push_back(record_key("menu_easter_egg", easter_egg));
    r.push_back(key("quick_launch_apps", quick_launch, "quick_launch"));
    r.push_back(step(STEP_AI));
    r.push_back(step(STEP_FILE_INTERPRET));
    r.push_back(step(STEP_NETWORK));
    r.push_back(step(STEP_MUSIC_PLAYER, "music"));
    r.push_back(step(STEP_QUIET));
    r.push_back(step(STEP_WEATHER, "weather"));
    r.push_back(step(STEP_DIVINATION, "divination"));
    r.push_back(step(STEP_HOTKEYS));
    r.push_back(row_key("autostart"));
    r.push_back(row_key("harness_autostart"));
    r.push_back(key("harness_launch_target", harness_target));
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

pet::chat::ChatSettings FormStepView::chat_settings() const {
    return config_.chat_settings();
}

void FormStepView::set_chat_settings(const pet::chat::ChatSettings& settings) {
    config_.set_chat_settings(settings);
}

void FormStepView::after_saved(std::function<void()> action) {
    saved_actions_.push_back(std::move(action));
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
    if (result.saved) {
        for (const auto& action : step_view.saved_actions()) {
            action();
        }
    }
    return result;
}

Json stored_menu_layout(const Json& document) {
    Json default_nodes;
    try {
        default_nodes = pet::menu::load_default_menu_layout().value("nodes", Json());
    } catch (const std::exception&) {
        return document;
    }
    // Member order is no difference between two layouts.
    const auto unordered = [](const Json& value) { return nlohmann::json::parse(value.dump()); };
    return unordered(document.value("nodes", Json())) == unordered(default_nodes) ? Json(nullptr)
                                                                                  : document;
}

std::pair<double, double> ordered_interval(double a, double b) {
    return {std::min(a, b), std::max(a, b)};
}

Json self_talk_texts_from(const QString& text) {
    Json lines = Json::array();
    for (const QString& line : text.split('\n')) {
        const QString stripped = line.trimmed();
        if (!stripped.isEmpty()) {
            lines.push_back(utf8(pet::text::left_chars(stripped, SELF_TALK_TEXT_LIMIT)));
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
