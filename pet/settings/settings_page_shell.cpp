#include "pet/settings/settings_page_shell.h"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "pet/settings/settings_sidebar.h"

namespace pet::settings {

int page_header_width(int content_max_width, int viewport_width, int shell_width) {
    const int available =
        viewport_width > 0 ? viewport_width : std::max(0, shell_width - PAGE_SIDE_MARGINS);
    return std::min(content_max_width, available);
}

SettingsPageShell::SettingsPageShell(int content_max_width, QWidget* parent)
    : QWidget(parent), content_max_width_(content_max_width) {}

void SettingsPageShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!scroll_) {
        scroll_ = findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
        if (scroll_) {
            scroll_->viewport()->installEventFilter(this);
        }
    }
    fit_header();
}

bool SettingsPageShell::eventFilter(QObject* watched, QEvent* event) {
    if (scroll_ && watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        fit_header();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPageShell::fit_header() {
    if (!heading_host) {
        return;
    }
    const int viewport = scroll_ ? scroll_->viewport()->width() : 0;
    heading_host->setFixedWidth(page_header_width(content_max_width_, viewport, width()));
}

SettingsPageShell* page_shell(const QString& title, QWidget* content) {
    return page_shell(title, content, nullptr);
}

SettingsPageShell* page_shell(const QString& title, QWidget* content, QWidget* parent) {
    const int set_cap = content->property("contentMaxWidth").toInt();
    const int cap = set_cap != 0 ? set_cap : CONTENT_READING_MAX_WIDTH;
    auto* shell = new SettingsPageShell(cap, parent);
    auto* layout = new QVBoxLayout(shell);
    layout->setContentsMargins(30, 24, 28, 20);
    layout->setSpacing(12);

    auto* header = new QWidget(shell);
    header->setObjectName(QStringLiteral("pageHeader"));
    header->setMaximumWidth(cap);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(0, 0, 0, 0);
    header_layout->setSpacing(0);
    auto* title_label = new QLabel(title, header);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    header_layout->addWidget(title_label);
    layout->addWidget(header, 0, Qt::AlignHCenter);
    shell->heading_host = header;

    auto* scroll = new QScrollArea(shell);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    content->setMaximumWidth(cap);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    return shell;
}

SettingsPageList::SettingsPageList(QListWidget* sidebar, QStackedWidget* pages)
    : sidebar_(sidebar), pages_(pages) {}

void SettingsPageList::add_page(const QString& label, const QString& icon_name, QWidget* page) {
    sidebar_->addItem(settings_sidebar_item(sidebar_, label, icon_name));
    pages_->addWidget(page);
}

bool SettingsPageList::select_page(const QString& label) {
    const QString wanted = label.trimmed();
    for (int i = 0; i < sidebar_->count(); ++i) {
        if (sidebar_->item(i)->text() == wanted) {
            sidebar_->setCurrentRow(i);
            return true;
        }
    }
    return false;
}

}  // namespace pet::settings
