#include "pet/settings/settings_tab_container.h"

#include <algorithm>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLayoutItem>
#include <QtWidgets/QPushButton>

namespace pet::settings {
namespace {

// A box layout asks a widget with a layout for that layout's height for a
// width, and a stacked layout answers with its tallest page; this item asks
// the stack, which answers for the current page.
class CurrentPageItem final : public QWidgetItem {
  public:
    explicit CurrentPageItem(CurrentPageStack* stack) : QWidgetItem(stack), stack_(stack) {}
    bool hasHeightForWidth() const override { return !isEmpty() && stack_->hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        if (isEmpty()) {
            return -1;
        }
        return std::max(stack_->heightForWidth(width), stack_->minimumSizeHint().height());
    }

  private:
    CurrentPageStack* stack_;
};

}  // namespace

QSize CurrentPageStack::sizeHint() const {
    const QWidget* page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize CurrentPageStack::minimumSizeHint() const {
    const QWidget* page = currentWidget();
    return page ? QSize(0, page->minimumSizeHint().height()) : QSize();
}

bool CurrentPageStack::hasHeightForWidth() const {
    const QWidget* page = currentWidget();
    return page && page->hasHeightForWidth();
}

int CurrentPageStack::heightForWidth(int width) const {
    const QWidget* page = currentWidget();
    return page ? page->heightForWidth(width) : -1;
}

SettingsTabContainer::SettingsTabContainer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settingsTaskTabs"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    tab_bar = new QWidget(this);
    tab_bar->setObjectName(QStringLiteral("settingsTaskTabBar"));
    tab_bar->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* strip = new QHBoxLayout(tab_bar);
    strip->setContentsMargins(3, 3, 3, 3);
    strip->setSpacing(2);
    strip->setAlignment(Qt::AlignLeft);
    stack = new CurrentPageStack(this);
    stack->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(tab_bar);
    layout->addItem(new CurrentPageItem(stack));
}

void SettingsTabContainer::addTab(const QString& key, const QString& label, QWidget* page) {
    const int index = static_cast<int>(buttons_.size());
    auto* button = new QPushButton(label, tab_bar);
    button->setObjectName(QStringLiteral("settingsTaskTab"));
    button->setProperty("navigationStyle", QStringLiteral("plugin"));
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAccessibleName(QStringLiteral("切换到") + label);
    connect(button, &QPushButton::clicked, this, [this, index] { setCurrentIndex(index); });
    tab_bar->layout()->addWidget(button);
    keys_.append(key);
    labels_.append(label);
    buttons_.push_back(button);
    stack->addWidget(page);
    if (index == 0) {
        button->setChecked(true);
        stack->setCurrentIndex(0);
    }
}

QString SettingsTabContainer::currentKey() const {
    const int index = stack->currentIndex();
    return index >= 0 && index < keys_.size() ? keys_[index] : QString();
}

void SettingsTabContainer::setCurrentIndex(int index) {
    if (index < 0 || index >= static_cast<int>(buttons_.size())) {
        return;
    }
    stack->setCurrentIndex(index);
    buttons_[index]->setChecked(true);
    stack->updateGeometry();
    if (QWidget* page = stack->widget(index)) {
        page->updateGeometry();
    }
    updateGeometry();
    emit currentKeyChanged(currentKey());
}

void SettingsTabContainer::setCurrentKey(const QString& key) {
    const int index = static_cast<int>(keys_.indexOf(key));
    if (index >= 0) {
        setCurrentIndex(index);
    }
}

QString SettingsTabContainer::key_for_descendant(const QWidget* widget) const {
    for (int i = 0; i < stack->count(); ++i) {
        const QWidget* page = stack->widget(i);
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == page) {
                return keys_[i];
            }
        }
    }
    return {};
}

bool SettingsTabContainer::activate_for_descendant(const QWidget* widget) {
    for (int i = 0; i < stack->count(); ++i) {
        const QWidget* page = stack->widget(i);
        for (const QWidget* w = widget; w; w = w->parentWidget()) {
            if (w == page) {
                setCurrentIndex(i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace pet::settings
