#include "pet/settings/settings_features_card.h"

#include <QtCore/QStringList>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "pet/settings/toggle_switch.h"

namespace pet::settings {
namespace {

QLabel* hint_styled(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("settingHint"));
    label->setWordWrap(true);
    return label;
}

QString joined(const std::vector<std::string>& names, const QString& separator) {
    QStringList parts;
    for (const std::string& name : names) {
        parts << QString::fromStdString(name);
    }
    return parts.join(separator);
}

}  // namespace

QString feature_badges(const pet::features::FeatureSpec& spec) {
    QStringList badges;
    if (spec.needs_network) {
        badges << QStringLiteral("联网");
    }
    if (spec.needs_paid) {
        badges << QStringLiteral("可能要花钱/凭据");
    }
    if (spec.needs_external_process) {
        badges << QStringLiteral("会拉起外部程序");
    }
    return badges.join(QStringLiteral(" · "));
}

FeatureCard::FeatureCard(const pet::features::FeatureSpec& spec, bool checked, QWidget* parent)
    : QFrame(parent), id_(spec.id) {
    setObjectName(QString::fromLatin1(FEATURE_CARD_PREFIX) + QString::fromStdString(spec.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* text = new QVBoxLayout();
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(4);
    row->addLayout(text, 1);

    const QString name = QString::fromStdString(spec.name);
    auto* head = new QHBoxLayout();
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(8);
    label = new QLabel(name, this);
    label->setObjectName(QStringLiteral("settingLabel"));
    head->addWidget(label);
    if (const QString badges = feature_badges(spec); !badges.isEmpty()) {
        auto* badge_label = hint_styled(badges, this);
        badge_label->setWordWrap(false);
        head->addWidget(badge_label);
    }
    head->addStretch(1);
    text->addLayout(head);

    hint_label = hint_styled(QString::fromStdString(spec.desc), this);
    text->addWidget(hint_label);
    if (!spec.entry_names.empty()) {
        text->addWidget(hint_styled(
            QStringLiteral("对应：") + joined(spec.entry_names, QStringLiteral("、")), this));
    }
    dep_hint = hint_styled(QString(), this);
    dep_hint->hide();
    text->addWidget(dep_hint);

    toggle = new ToggleSwitch(this);
    toggle->setObjectName(QString::fromLatin1(FEATURE_TOGGLE_PREFIX) +
                          QString::fromStdString(spec.id));
    toggle->setAccessibleName(QStringLiteral("启用") + name);
    toggle->setChecked(checked);
    row->addWidget(toggle, 0, Qt::AlignTop);
}

void FeatureCard::set_dep_hint(const QString& text) {
    dep_hint->setText(text);
    dep_hint->setVisible(!text.isEmpty());
}

}  // namespace pet::settings
