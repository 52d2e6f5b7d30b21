#include "pet/settings/settings_interaction.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "pet/base/random_source.h"
#include "pet/config/config_view.h"
#include "pet/menu/vector_icons.h"
#include "pet/settings/click_sound_pack_picker.h"
#include "pet/settings/click_sound_standin.h"
#include "pet/settings/click_talk_dialog.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/page_builder_standins.h"
#include "pet/settings/resource_path_picker.h"
#include "pet/settings/settings_hotkeys.h"
#include "pet/settings/settings_row_factory.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/settings_tab_container.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {

using pet::json::Json;

namespace {

const RowSpec& spec(const char* key) {
    const RowSpec* found = find_row_spec(QString::fromUtf8(key));
    Q_ASSERT_X(found, "interaction rows", "a row the catalogue lacks");
    return *found;
}

template <class T = QWidget>
T* control_of(const ModernSettingsDialog& dialog, const char* key) {
    return dialog.control<T>(spec(key).attribute);
}

// A row around the control made earlier, or nothing when this run has none.
SettingRow* row_of(ModernSettingsDialog& dialog, const char* key, QWidget* parent) {
    QWidget* control = control_of(dialog, key);
    if (!control) {
        return nullptr;
    }
    control->show();
    return make_setting_row(spec(key), control, parent);
}

QString texts_of(const Json& stored) {
    QStringList lines;
    if (stored.is_array()) {
        for (const Json& line : stored) {
            if (line.is_string()) {
                lines << QString::fromStdString(line.get<std::string>());
            }
        }
    }
    return lines.join('\n');
}

bool checked(const ModernSettingsDialog& dialog, const char* key) {
    auto* toggle = control_of<ToggleSwitch>(dialog, key);
    return toggle && toggle->isChecked();
}

void add(std::vector<SettingRow*>& rows, SettingRow* row) {
    if (row) {
        rows.push_back(row);
    }
}

}  // namespace

void create_interaction_controls(ModernSettingsDialog& dialog) {
    const pet::ConfigView& config = *dialog.config;
    const auto plain = [&](const char* key) {
        const RowSpec& row = spec(key);
        make_row_control(row, stored_row_value(config, row), &dialog)->hide();
    };
    plain("mouse_through");
    plain("click_sound");
    auto* picker = new ClickSoundPackPicker(config.get("click_sound_pack", nullptr), &dialog);
    picker->setObjectName(spec("click_sound_pack").attribute);
    picker->hide();
    plain("click_sound_volume");
    auto* preview = new QPushButton(QStringLiteral("试听"), &dialog);
    preview->setObjectName(spec("click_sound_preview").attribute);
    preview->setIcon(pet::menu::vector_widget_icon(preview, QStringLiteral("sound"), 14));
    preview->setFixedWidth(72);
    preview->hide();
    if (dialog.include_ai) {
        plain("click_balance");
    }
    plain("click_self_talk");
    plain("click_self_talk_speak");
    plain("click_self_talk_precache");
    auto* bindings = new QPushButton(QStringLiteral("编辑…"), &dialog);
    bindings->setObjectName(spec("click_talk_bindings").attribute);
    bindings->hide();
    plain("golden_spin_click");
    plain("golden_spin_direct");

    plain("self_talk_bubble_style");
    plain("self_talk");
    plain("self_talk_duration");
    plain("self_talk_min");
    plain("self_talk_max");
    auto* texts = new QPlainTextEdit(&dialog);
    texts->setObjectName(spec("self_talk_texts").attribute);
    texts->setPlainText(texts_of(config.get("self_talk_texts", nullptr)));
    texts->setMinimumSize(240, 82);
    texts->setMaximumHeight(170);
    texts->hide();
    const Json dir = config.get("self_talk_image_dir", nullptr);
    auto* images = new ResourcePathPicker(
        dir.is_string() ? QString::fromStdString(dir.get<std::string>()) : QString(), true,
        IMAGE_NAME_FILTER, true, {}, &dialog);
    images->setObjectName(spec("self_talk_images").attribute);
    images->hide();
    plain("self_talk_image_scale");
    plain("self_talk_image_chance");

    create_hotkey_controls(dialog, config);
}

std::vector<SettingRow*> build_click_rows(ModernSettingsDialog& dialog,
                                          const FeatureActive& feature, QWidget* parent) {
    const bool voice = feature("voice");
    std::vector<SettingRow*> rows;
    for (const char* key :
         {"click_sound", "click_sound_pack", "click_sound_volume", "click_sound_preview"}) {
        add(rows, row_of(dialog, key, parent));
    }
    if (feature("dynamic_island")) {
        add(rows, row_of(dialog, "click_balance", parent));
    }
    add(rows, row_of(dialog, "click_self_talk", parent));
    if (voice) {
        add(rows, row_of(dialog, "click_self_talk_speak", parent));
        add(rows, row_of(dialog, "click_self_talk_precache", parent));
    }
    for (const char* key : {"click_talk_bindings", "golden_spin_click", "golden_spin_direct"}) {
        add(rows, row_of(dialog, key, parent));
    }
    return rows;
}

std::vector<SettingRow*> build_self_talk_rows(ModernSettingsDialog& dialog, QWidget* parent) {
    std::vector<SettingRow*> rows;
    for (const char* key : {"self_talk_bubble_style", "self_talk", "self_talk_duration",
                            "self_talk_min", "self_talk_max", "self_talk_texts", "self_talk_images",
                            "self_talk_image_scale", "self_talk_image_chance"}) {
        add(rows, row_of(dialog, key, parent));
    }
    return rows;
}

QWidget* interaction_page(QWidget* parent, const std::vector<InteractionSection>& sections) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);
    for (const InteractionSection& section : sections) {
        if (!section.rows.empty()) {
            layout->addWidget(new SettingsSection(section.title, section.rows, page));
        }
    }
    layout->addStretch(1);
    return page;
}

namespace {

// The page of a tab whose feature this version does not carry yet.
QWidget* standin_tab(const QString& label) {
    for (const StandinPage& page : standin_pages(false)) {
        if (page.label == label) {
            return standin_content(page);
        }
    }
    return nullptr;
}

}  // namespace

SettingsTabContainer* build_interaction_domain(ModernSettingsDialog& dialog,
                                               const FeatureActive& feature, QWidget* parent) {
    auto* tabs = new SettingsTabContainer(parent);
    const auto label = [](const InteractionTab& tab) { return QString::fromUtf8(tab.label); };
    for (const InteractionTab& tab : INTERACTION_TABS) {
        const std::string_view key = tab.key;
        QWidget* page = nullptr;
        if (key == "click") {
            std::vector<SettingRow*> input;
            add(input, row_of(dialog, "mouse_through", parent));
            page = interaction_page(
                parent, {{QStringLiteral("输入"), input},
                         {QStringLiteral("点击反馈"), build_click_rows(dialog, feature, parent)}});
        } else if (key == "self_talk") {
            page = interaction_page(
                parent, {{QStringLiteral("自言自语"), build_self_talk_rows(dialog, parent)}});
        } else if (key == "weather" || key == "divination") {
            if (feature(key)) {
                page =
                    standin_tab(key == "weather" ? QStringLiteral("天气") : QStringLiteral("抽签"));
            }
        } else if (key == "hotkeys") {
            page = interaction_page(
                parent, {{QStringLiteral("快捷键"),
                          build_hotkey_rows(dialog, dialog.hotkeys_supported, parent)}});
        }
        if (page) {
            tabs->addTab(QString::fromUtf8(tab.key), label(tab), page);
        }
    }
    return tabs;
}

void apply_interaction_dependencies(ModernSettingsDialog& dialog) {
    dialog.set_setting_rows_visible(
        {"click_sound_pack", "click_sound_volume", "click_sound_preview"},
        checked(dialog, "click_sound"), QStringLiteral("click_sound"));
    const bool click_talk = checked(dialog, "click_self_talk");
    const bool periodic = checked(dialog, "self_talk");
    dialog.set_setting_rows_visible(
        {"click_self_talk_speak", "click_self_talk_precache", "click_talk_bindings"}, click_talk,
        QStringLiteral("click_self_talk"));
    dialog.set_setting_rows_visible({"self_talk_min", "self_talk_max", "self_talk_image_scale"},
                                    periodic, QStringLiteral("self_talk"));
    dialog.set_setting_rows_visible(
        {"self_talk_duration", "self_talk_texts", "self_talk_images", "self_talk_image_chance"},
        periodic || click_talk, QStringLiteral("self_talk_content"));
    dialog.set_setting_rows_visible({"golden_spin_direct"}, checked(dialog, "golden_spin_click"),
                                    QStringLiteral("golden_spin_click"));
}

void apply_click_sound_enabled_now(ModernSettingsDialog& dialog, bool on) {
    pet::ConfigView& config = *dialog.config;
    // Read the disk first: keys the pet changed meanwhile must not be
    // overwritten by this one switch.
    config.reload();
    config.set("click_sound_enabled", on);
    config.save();
    if (on) {
        dialog.click_sound().warm_click_sound_effects(
            config.get("click_sound_pack", nullptr), QString::fromStdString(config.dir().string()));
    }
}

bool preview_click_sound(ModernSettingsDialog& dialog) {
    auto* picker = control_of<ClickSoundPackPicker>(dialog, "click_sound_pack");
    if (!picker) {
        return false;
    }
    ClickSoundPort& port = dialog.click_sound();
    const QStringList candidates = port.click_sound_candidates(
        picker->value(), QString::fromStdString(dialog.config->dir().string()));
    if (candidates.isEmpty()) {
        return false;
    }
    const QString& path =
        candidates[int(pet::default_random_source().pick_index(std::size_t(candidates.size())))];
    double volume = 0.7;
    if (auto* spin = control_of<QSpinBox>(dialog, "click_sound_volume")) {
        volume = spin->value() / 100.0;
    }
    return port.play_sound(path, volume);
}

void wire_interaction(ModernSettingsDialog& dialog) {
    const auto on_toggle = [&dialog](const char* key, std::function<void(bool)> extra) {
        if (auto* toggle = control_of<ToggleSwitch>(dialog, key)) {
            QObject::connect(toggle, &QAbstractButton::toggled, &dialog,
                             [&dialog, extra = std::move(extra)](bool on) {
                                 apply_interaction_dependencies(dialog);
                                 if (extra) {
                                     extra(on);
                                 }
                             });
        }
    };
    on_toggle("click_sound", [&dialog](bool on) { apply_click_sound_enabled_now(dialog, on); });
    on_toggle("click_self_talk", {});
    on_toggle("self_talk", {});
    on_toggle("golden_spin_click", {});
    if (auto* preview = control_of<QPushButton>(dialog, "click_sound_preview")) {
        QObject::connect(preview, &QPushButton::clicked, &dialog,
                         [&dialog] { preview_click_sound(dialog); });
    }
    if (auto* bindings = control_of<QPushButton>(dialog, "click_talk_bindings")) {
        QObject::connect(bindings, &QPushButton::clicked, &dialog,
                         [&dialog] { dialog.open_click_talk_bindings(); });
    }
}

}  // namespace pet::settings
