#include "pet/settings/settings_features.h"

#include <algorithm>
#include <iterator>

#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include "pet/config/config_view.h"
#include "pet/coordination/feature_activation.h"
#include "pet/coordination/feature_catalogue.h"
#include "pet/settings/modern_settings_dialog.h"
#include "pet/settings/settings_card.h"
#include "pet/settings/settings_features_card.h"
#include "pet/settings/settings_features_value.h"
#include "pet/settings/settings_form_writer.h"
#include "pet/settings/settings_section.h"
#include "pet/settings/toggle_switch.h"

namespace pet::settings {
namespace {

namespace features = pet::features;

const QString INFO_LINE =
    QStringLiteral("勾选的功能重启桌宠后生效；没勾的功能不会出现菜单和设置，后台也不会运行。");
const QString RESTART_NOTE = QStringLiteral(
    "重启后生效：本页的改动只写进配置，重启桌宠后才生效；当前正在运行的功能不受影响。");
const QString CORE_NOTE = QStringLiteral(
    "始终开启的核心能力（不可关闭）：动画播放与素材角色、拖拽/点击/碰撞/弹弓互动、"
    "自言自语（文字气泡）、多桌宠、全局快捷键、菜单自定义、设置与更新。"
    "直播捕获与跨屏是既有设置项，以卡片形式列在下方（可关闭）。");

QLabel* styled_label(const QString& text, const char* style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(style));
    label->setWordWrap(true);
    return label;
}

QPushButton* preset_button(const QString& text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter in the window must not switch every module at once.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Category headings in page order: the known ones first, then any other in
// the order the catalogue first names it.
std::vector<std::string> category_order(const std::vector<const features::FeatureSpec*>& specs) {
    std::vector<std::string> order(features::CATEGORY_ORDER.begin(),
                                   features::CATEGORY_ORDER.end());
    for (const features::FeatureSpec* spec : specs) {
        if (std::find(order.begin(), order.end(), spec->category) == order.end()) {
            order.push_back(spec->category);
        }
    }
    return order;
}

}  // namespace

const std::vector<std::string>& recommended_feature_suite() {
    static const std::vector<std::string> suite = {"weather",  "todo",  "divination",
                                                   "festival", "voice", "chat"};
    return suite;
}

FeaturesPage::FeaturesPage(const pet::ConfigView& config, QWidget* parent)
    : QWidget(parent),
      pending_(features::pending_from_value(config.get(features::ACTIVATION_KEY))),
      shown_at_open_(pending_) {
    setObjectName(QStringLiteral("settingsFeaturesPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(18);

    auto* info = new QFrame(this);
    info->setObjectName(QStringLiteral("settingsCard"));
    auto* info_layout = new QVBoxLayout(info);
    info_layout->setContentsMargins(14, 12, 14, 12);
    info_layout->setSpacing(6);
    info_layout->addWidget(styled_label(INFO_LINE, "settingLabel", info));
    info_layout->addWidget(styled_label(RESTART_NOTE, "settingHint", info));
    auto* presets = new QHBoxLayout();
    presets->setContentsMargins(0, 0, 0, 0);
    recommended_button =
        preset_button(QStringLiteral("推荐套件"), "featurePresetRecommended", info);
    enable_all_button = preset_button(QStringLiteral("全部开启"), "featureEnableAll", info);
    disable_all_button = preset_button(QStringLiteral("全部关闭"), "featureDisableAll", info);
    presets->addWidget(recommended_button);
    presets->addWidget(enable_all_button);
    presets->addWidget(disable_all_button);
    presets->addStretch(1);
    info_layout->addLayout(presets);
    layout->addWidget(info);
    connect(recommended_button, &QPushButton::clicked, this,
            [this] { set_pending(recommended_feature_suite()); });
    connect(enable_all_button, &QPushButton::clicked, this,
            [this] { set_pending(features::migration_baseline()); });
    connect(disable_all_button, &QPushButton::clicked, this, [this] { set_pending({}); });

    const std::vector<const features::FeatureSpec*> specs = features::all_features();
    for (const std::string& category : category_order(specs)) {
        std::vector<const features::FeatureSpec*> members;
        std::copy_if(specs.begin(), specs.end(), std::back_inserter(members),
                     [&](const features::FeatureSpec* spec) { return spec->category == category; });
        if (members.empty()) {
            continue;
        }
        auto* section = new SettingsSection(QString::fromStdString(category), {}, this);
        auto* card_layout = section->card->layout();
        for (const features::FeatureSpec* spec : members) {
            if (card_layout->count() > 0) {
                auto* separator = new QFrame(section->card);
                separator->setObjectName(QStringLiteral("cardSeparator"));
                separator->setFixedHeight(1);
                card_layout->addWidget(separator);
            }
            const bool on = std::find(pending_.begin(), pending_.end(), spec->id) != pending_.end();
            auto* card = new FeatureCard(*spec, on, section->card);
            card_layout->addWidget(card);
            cards_[spec->id] = card;
            const std::string id = spec->id;
            connect(card->toggle, &ToggleSwitch::toggled, this,
                    [this, id](bool checked) { on_toggled(id, checked); });
        }
        layout->addWidget(section);
    }
    layout->addWidget(styled_label(CORE_NOTE, "settingHint", this));
    layout->addStretch(1);
    refresh_dependency_hints();
}

FeatureCard* FeaturesPage::card(const std::string& id) const {
    const auto found = cards_.find(id);
    return found == cards_.end() ? nullptr : found->second;
}

void FeaturesPage::on_toggled(const std::string& id, bool on) {
    const auto found = std::find(pending_.begin(), pending_.end(), id);
    if (on && found == pending_.end()) {
        pending_.push_back(id);
    } else if (!on && found != pending_.end()) {
        pending_.erase(found);
    }
    refresh_dependency_hints();
}

void FeaturesPage::set_pending(const std::vector<std::string>& ids) {
    pending_.clear();
    for (const std::string& id : ids) {
        if (features::find_feature(id) &&
            std::find(pending_.begin(), pending_.end(), id) == pending_.end()) {
            pending_.push_back(id);
        }
    }
    for (const auto& [id, card] : cards_) {
        const QSignalBlocker quiet(card->toggle);
        card->toggle->setChecked(std::find(pending_.begin(), pending_.end(), id) != pending_.end());
    }
    refresh_dependency_hints();
}

void FeaturesPage::refresh_dependency_hints() {
    const std::map<std::string, QString> hints = feature_dependency_hints(pending_);
    for (const auto& [id, card] : cards_) {
        const auto found = hints.find(id);
        card->set_dep_hint(found == hints.end() ? QString() : found->second);
    }
}

void FeaturesPage::write_to_config(FormStepView& config) const {
    if (auto value = feature_activation_to_write(pending_, shown_at_open_,
                                                 config.get(features::ACTIVATION_KEY))) {
        config.set(features::ACTIVATION_KEY, std::move(*value));
    }
}

FeaturesPage* build_content(ModernSettingsDialog& dialog, QWidget* parent) {
    auto* page = new FeaturesPage(*dialog.config, parent);
    dialog.page_steps[STEP_FEATURES] = [page = QPointer<FeaturesPage>(page)](FormStepView& form) {
        if (page) {
            page->write_to_config(form);
        }
    };
    return page;
}

}  // namespace pet::settings
