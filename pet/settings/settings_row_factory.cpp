#include "pet/settings/settings_row_factory.h"

#include <algorithm>
#include <cmath>

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "pet/base/config_value_rules.h"
#include "pet/base/pet_scale.h"
#include "pet/config/config_view.h"
#include "pet/settings/browser_spin_box.h"
#include "pet/settings/color_picker.h"
#include "pet/settings/modern_select.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_line_edit.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::config::float_or_default;
using pet::config::is_truthy;
using pet::config::number_from_value;
using pet::json::Json;

namespace {

QString shortest(double value) {
    return QString::number(value, 'g', 15);
}

QString speed_text(double value) {
    return shortest(value) + "x";
}
QString size_text(double value) {
    return QString::fromStdString(pet_scale_label(value));
}
QString px_text(double value) {
    return shortest(value) + " px";
}

bool is_blank_text(const Json& value) {
    return value.is_string() &&
           QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
}

}  // namespace

QString numeric_choice_text(const QString& key, double value) {
    if (key == "playback_speed") {
        return speed_text(value);
    }
    if (key == "scale" || key == "spawn_scale") {
        return size_text(value);
    }
    if (key == "menu_radius" || key == "menu_font_size") {
        return px_text(value);
    }
    return shortest(value);
}

Json stored_row_value(const pet::ConfigView& config, const RowSpec& spec) {
    if (spec.stored_key.empty() || !spec.reads_stored) {
        return nullptr;
    }
    if (spec.record.empty()) {
        return config.get(spec.stored_key, nullptr);
    }
    const Json record = config.get(spec.record, nullptr);
    if (!record.is_object()) {
        return nullptr;
    }
    const auto it = record.find(spec.stored_key);
    return it == record.end() ? Json(nullptr) : *it;
}

QWidget* make_row_control(const RowSpec& spec, const Json& stored, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (spec.control) {
        case RowControl::Toggle: {
            auto* toggle = new ToggleSwitch(parent);
            toggle->setChecked(stored.is_null() ? spec.default_value.get<bool>()
                                                : is_truthy(stored));
            widget = toggle;
            break;
        }
        case RowControl::Select: {
            auto* select = new ModernSelect(parent, spec.width);
            // Empty text falls back to the default; anything else the user
            // stored stays shown, as a choice of its own when needed.
            Json shown = stored.is_null() || is_blank_text(stored) ? spec.default_value : stored;
            if (shown.is_number() != spec.default_value.is_number()) {
                if (const auto number = number_from_value(shown);
                    spec.default_value.is_number() && number && std::isfinite(*number)) {
                    shown = *number;
                } else if (spec.default_value.is_number()) {
                    shown = spec.default_value;
                }
            }
            const QString key = spec.key;
            std::vector<RowChoice> choices = spec.choices;
            const bool numeric = shown.is_number();
            choices = choices_with_stored(std::move(choices), shown, nullptr);
            for (const RowChoice& choice : choices) {
                QString text = choice.text;
                if (numeric && choice.value.is_number() &&
                    std::none_of(spec.choices.begin(), spec.choices.end(),
                                 [&](const RowChoice& c) { return c.value == choice.value; })) {
                    text = numeric_choice_text(key, choice.value.get<double>());
                }
                QVariant data;
                if (choice.value.is_number_integer()) {
                    data = static_cast<qlonglong>(choice.value.get<long long>());
                } else if (choice.value.is_number()) {
                    data = choice.value.get<double>();
                } else if (choice.value.is_string()) {
                    data = QString::fromStdString(choice.value.get<std::string>());
                }
                select->addItem(text, data);
            }
            int index = 0;
            for (int i = 0; i < static_cast<int>(choices.size()); ++i) {
                const Json& value = choices[static_cast<size_t>(i)].value;
                if ((value.is_number() && shown.is_number() &&
                     std::abs(value.get<double>() - shown.get<double>()) <= 0.001) ||
                    value == shown) {
                    index = i;
                    break;
                }
            }
            select->setCurrentIndex(index);
            widget = select;
            break;
        }
        case RowControl::IntSpin: {
            auto* box = new BrowserSpinBox(parent);
            box->setRange(static_cast<int>(spec.minimum), static_cast<int>(spec.maximum));
            box->setSingleStep(static_cast<int>(spec.step));
            box->setSuffix(spec.suffix);
            const double fallback = spec.default_value.get<double>();
            double value = float_or_default(
                stored.is_null() || is_blank_text(stored) ? Json(fallback) : stored, fallback,
                -1e12, 1e12);
            if (spec.percent_of_fraction) {
                value *= 100.0;
            }
            box->setValue(
                static_cast<int>(std::nearbyint(std::clamp(value, spec.minimum, spec.maximum))));
            widget = box;
            break;
        }
        case RowControl::DoubleSpin: {
            auto* box = new BrowserDoubleSpinBox(parent);
            box->setDecimals(spec.decimals);
            box->setRange(spec.minimum, spec.maximum);
            box->setSingleStep(spec.step);
            box->setSuffix(spec.suffix);
            const double fallback = spec.default_value.get<double>();
            box->setValue(float_or_default(stored.is_null() ? Json(fallback) : stored, fallback,
                                           spec.minimum, spec.maximum));
            widget = box;
            break;
        }
        case RowControl::LineEdit: {
            QString text =
                stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
            if (text.isEmpty() && spec.default_value.is_string()) {
                text = QString::fromStdString(spec.default_value.get<std::string>());
            }
            auto* edit = line_edit(text, false, spec.width > 0 ? spec.width : 240);
            edit->setParent(parent);
            edit->setPlaceholderText(spec.placeholder);
            if (spec.width > 0) {
                edit->setMinimumWidth(spec.width);
            }
            if (spec.max_length > 0) {
                edit->setMaxLength(spec.max_length);
            }
            widget = edit;
            break;
        }
        case RowControl::Color: {
            QString text = stored.is_string()
                               ? QString::fromStdString(stored.get<std::string>()).trimmed()
                               : QString();
            if (text.isEmpty()) {
                text = QString::fromStdString(spec.default_value.get<std::string>());
            }
            widget = new ColorPicker(text, parent);
            break;
        }
        case RowControl::FilePath:
        case RowControl::DirPath: {
            QString text =
                stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : QString();
            if (text.trimmed().isEmpty() && spec.default_value.is_string()) {
                text = QString::fromStdString(spec.default_value.get<std::string>());
            }
            const bool directory = spec.control == RowControl::DirPath;
            const bool audio = spec.key.startsWith("agent_sound_");
            widget = new ResourcePathPicker(text, directory,
                                            audio ? AUDIO_NAME_FILTER : IMAGE_NAME_FILTER,
                                            directory, {}, parent);
            break;
        }
        case RowControl::Button: {
            widget = new QPushButton(spec.placeholder, parent);
            break;
        }
    }
    widget->setObjectName(spec.attribute);
    return widget;
}

SettingRow* make_setting_row(const RowSpec& spec, const Json& stored, QWidget* parent) {
    return make_setting_row(spec, make_row_control(spec, stored, parent), parent);
}

SettingRow* make_setting_row(const RowSpec& spec, QWidget* control, QWidget* parent) {
    auto* row = new SettingRow(spec.key, spec.label, spec.hint, control, parent, spec.stacked);
    row->setProperty("settingScope", QString::fromUtf8(spec.scope));
    return row;
}

}  // namespace pet::settings
