#include "pet/settings/settings_modified_marks.h"

#include <cmath>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include "pet/config_schema/config_keys.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/settings_row_catalogue.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

constexpr int PREFIX_LENGTH = sizeof(SETTING_ROW_PREFIX) - 1;

// Taken once per process, without constructing a configuration: no folder
// is created and no migration runs.
const Json& factory_defaults() {
    static const Json defaults = pet::config::initial_config_data();
    return defaults;
}

std::optional<double> as_number(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1.0 : 0.0;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::QString: {
            bool ok = false;
            const double number = value.toString().trimmed().toDouble(&ok);
            return ok ? std::optional<double>(number) : std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> as_number(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>() ? 1.0 : 0.0;
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        bool ok = false;
        const double number =
            QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    return std::nullopt;
}

QVariant to_variant(const Json& value) {
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number_integer()) {
        return QVariant::fromValue<qlonglong>(value.get<std::int64_t>());
    }
    if (value.is_number()) {
        return value.get<double>();
    }
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return {};
}

QString plain_text(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    }
    return QString::fromStdString(value.dump());
}

enum class Kind { None, Toggle, Select, IntSpin, LineEdit };

Kind kind_of(const QWidget* control) {
    if (!control) {
        return Kind::None;
    }
    if (qobject_cast<const ToggleSwitch*>(control)) {
        return Kind::Toggle;
    }
    if (qobject_cast<const ModernSelect*>(control)) {
        return Kind::Select;
    }
    if (qobject_cast<const QSpinBox*>(control)) {
        return Kind::IntSpin;
    }
    if (qobject_cast<const QLineEdit*>(control)) {
        return Kind::LineEdit;
    }
    return Kind::None;
}

std::optional<QVariant> read_value(QWidget* control) {
    switch (kind_of(control)) {
        case Kind::Toggle:
            return QVariant(static_cast<ToggleSwitch*>(control)->isChecked());
        case Kind::Select: {
            auto* select = static_cast<ModernSelect*>(control);
            return select->currentIndex() >= 0 ? select->currentData() : QVariant();
        }
        case Kind::IntSpin:
            return QVariant(static_cast<QSpinBox*>(control)->value());
        case Kind::LineEdit:
            return QVariant(static_cast<QLineEdit*>(control)->text());
        case Kind::None:
            break;
    }
    return std::nullopt;
}

int select_index_of(const ModernSelect* select, const Json& fallback) {
    for (int i = 0; i < select->count(); ++i) {
        if (values_equal(select->itemData(i), fallback)) {
            return i;
        }
    }
    return -1;
}

QString default_text(QWidget* control, const Json& fallback) {
    switch (kind_of(control)) {
        case Kind::Toggle:
            return as_number(fallback).value_or(0.0) != 0.0 ? QStringLiteral("开")
                                                            : QStringLiteral("关");
        case Kind::Select: {
            auto* select = static_cast<ModernSelect*>(control);
            const int index = select_index_of(select, fallback);
            return index >= 0 ? select->itemText(index) : plain_text(fallback);
        }
        case Kind::IntSpin: {
            auto* spin = static_cast<QSpinBox*>(control);
            return spin->prefix() + plain_text(fallback) + spin->suffix();
        }
        case Kind::LineEdit: {
            const QString text = plain_text(fallback).trimmed();
            return text.isEmpty() ? QStringLiteral("（空）") : text;
        }
        case Kind::None:
            break;
    }
    return {};
}

void write_value(QWidget* control, const Json& fallback) {
    switch (kind_of(control)) {
        case Kind::Toggle:
            static_cast<ToggleSwitch*>(control)->setChecked(as_number(fallback).value_or(0.0) !=
                                                            0.0);
            break;
        case Kind::Select: {
            auto* select = static_cast<ModernSelect*>(control);
            if (const int index = select_index_of(select, fallback); index >= 0) {
                select->setCurrentIndex(index);
            }
            break;
        }
        case Kind::IntSpin:
            static_cast<QSpinBox*>(control)->setValue(
                static_cast<int>(std::lround(as_number(fallback).value_or(0.0))));
            break;
        case Kind::LineEdit:
            static_cast<QLineEdit*>(control)->setText(plain_text(fallback));
            break;
        case Kind::None:
            break;
    }
}

// A catalogue row's default, in its control's unit: the key table's,
// which the row carries. Path pickers show paths, not defaults.
std::optional<Json> catalogue_default(const QString& key) {
    const RowSpec* spec = find_row_spec(key);
    if (!spec || spec->default_value.is_null() || spec->control == RowControl::FilePath ||
        spec->control == RowControl::DirPath || spec->control == RowControl::Button) {
        return std::nullopt;
    }
    if (!spec->percent_of_fraction) {
        return spec->default_value;
    }
    const auto number = as_number(spec->default_value);
    if (!number) {
        return std::nullopt;
    }
    // Ties to the even integer.
    return Json(static_cast<std::int64_t>(std::nearbyint(*number * 100.0)));
}

}  // namespace

const std::vector<RowDefaultPath>& row_default_paths() {
    static const std::vector<RowDefaultPath> table = {
        {"file_interpret_enabled", "file_interpret.enabled"},
        {"proactive_enabled", "proactive_screen.enabled"},
        {"proactive_dry_run", "proactive_screen.dry_run"},
        {"proactive_preset", "proactive_screen.preset"},
        {"proactive_dwell", "proactive_screen.dwell_seconds"},
        {"proactive_min_interval", "proactive_screen.min_request_interval_seconds"},
        {"proactive_daily_cap", "proactive_screen.daily_cap"},
        {"proactive_require_idle", "proactive_screen.require_idle"},
        {"proactive_idle_seconds", "proactive_screen.min_idle_seconds"},
        {"proactive_through", "proactive_screen.allow_when_mouse_through"},
        {"proactive_pre_cue", "proactive_screen.pre_cue"},
        {"proactive_free", "proactive_screen.prefer_free_provider"},
        {"agent_cost", "agent_cost_enabled"},
        {"network_info_menu", "network_info_menu_enabled"},
        {"self_talk", "self_talk_enabled"},
        {"click_sound", "click_sound_enabled"},
        {"click_sound_volume", "click_sound_volume", 100.0},
        {"click_balance", "click_show_balance"},
        {"click_self_talk", "click_show_self_talk"},
        {"click_self_talk_speak", "self_talk_speak_enabled"},
        {"click_self_talk_precache", "self_talk_voice_precache_enabled"},
        {"golden_spin_click", "golden_spin_on_click"},
        {"music_browser_media", "music_browser_media_enabled"},
        {"foobar_lyrics", "foobar_lyrics_enabled"},
        {"web_search_enabled", "chat.web_search.enabled"},
        {"web_search_engine", "chat.web_search.engine"},
        {"web_search_max_results", "chat.web_search.max_results"},
        {"web_search_fetch_pages", "chat.web_search.fetch_pages"},
    };
    return table;
}

std::optional<Json> row_default(const QString& key) {
    if (auto from_row = catalogue_default(key)) {
        return from_row;
    }
    const std::string name = key.toStdString();
    std::string path = name;
    double factor = 1.0;
    bool listed = false;
    for (const RowDefaultPath& entry : row_default_paths()) {
        if (name == entry.key) {
            path = entry.path;
            factor = entry.factor;
            listed = true;
            break;
        }
    }
    const Json& defaults = factory_defaults();
    if (!listed && !(defaults.is_object() && defaults.contains(name))) {
        return std::nullopt;
    }
    const Json* node = &defaults;
    for (const QString& step : QString::fromStdString(path).split(QLatin1Char('.'))) {
        const std::string part = step.toStdString();
        if (!node->is_object() || !node->contains(part)) {
            return std::nullopt;
        }
        node = &(*node)[part];
    }
    if (factor == 1.0) {
        return *node;
    }
    const auto number = as_number(*node);
    if (!number || node->is_boolean()) {
        return std::nullopt;
    }
    // Ties to the even integer.
    return Json(static_cast<std::int64_t>(std::nearbyint(*number * factor)));
}

bool values_equal(const QVariant& value, const Json& expected) {
    const QVariant other = to_variant(expected);
    if (value.isValid() && other.isValid() && value.typeId() == other.typeId() && value == other) {
        return true;
    }
    if (!value.isValid() && expected.is_null()) {
        return true;
    }
    const auto a = as_number(value);
    const auto b = as_number(expected);
    return a && b && std::fabs(*a - *b) < 0.000001;
}

ModifiedMarks::ModifiedMarks(QWidget* window) : QObject(window) {
    for (SettingRow* row : window->findChildren<SettingRow*>()) {
        QWidget* control = row->control;
        if (kind_of(control) == Kind::None) {
            continue;
        }
        const auto fallback = row_default(row->objectName().mid(PREFIX_LENGTH));
        if (!fallback) {
            continue;
        }
        wired_.push_back({row, control, *fallback});
        QPointer<SettingRow> guarded = row;
        connect(row->default_reset_button, &QPushButton::clicked, this, [this, guarded] {
            if (guarded) {
                reset(guarded);
            }
        });
        switch (kind_of(control)) {
            case Kind::Toggle:
                connect(static_cast<ToggleSwitch*>(control), &QAbstractButton::toggled, this,
                        [this] { refresh(); });
                break;
            case Kind::Select:
                connect(static_cast<ModernSelect*>(control), &ModernSelect::currentIndexChanged,
                        this, [this] { refresh(); });
                break;
            case Kind::IntSpin:
                connect(static_cast<QSpinBox*>(control), &QSpinBox::valueChanged, this,
                        [this] { refresh(); });
                break;
            case Kind::LineEdit:
                connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, this,
                        [this] { refresh(); });
                break;
            case Kind::None:
                break;
        }
    }
    refresh();
}

void ModifiedMarks::refresh() {
    for (const Wired& entry : wired_) {
        if (!entry.row) {
            continue;
        }
        const std::optional<QVariant> value = read_value(entry.control);
        const bool modified = value && !values_equal(*value, entry.fallback);
        std::optional<QString> text;
        if (modified) {
            text = default_text(entry.control, entry.fallback);
        }
        entry.row->set_default_state(text, entry.control && entry.control->isEnabled());
    }
}

void ModifiedMarks::reset(SettingRow* row) {
    for (const Wired& entry : wired_) {
        if (entry.row == row) {
            if (entry.control) {
                write_value(entry.control, entry.fallback);
            }
            break;
        }
    }
    refresh();
}

}  // namespace pet::settings
