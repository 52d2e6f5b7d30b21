#include "pet/menu/menu_notice_bridge.h"

#include <atomic>

#include "pet/base/logging.h"

namespace pet::menu {

namespace {

std::atomic<int> alive{0};

}  // namespace

MenuNoticeBridge* MenuNoticeBridge::create(ShowBubble show_bubble, QString failure_line) {
    return new MenuNoticeBridge(std::move(show_bubble), std::move(failure_line));
}

MenuNoticeBridge::MenuNoticeBridge(ShowBubble show_bubble, QString failure_line)
    : show_bubble_(std::move(show_bubble)), failure_line_(std::move(failure_line)) {
    ++alive;
}

MenuNoticeBridge::~MenuNoticeBridge() {
    --alive;
}

int MenuNoticeBridge::alive_count() {
    return alive.load();
}

void MenuNoticeBridge::post_notice(const QString& text) {
    QMetaObject::invokeMethod(
        this, [this, text] { show(text); }, Qt::QueuedConnection);
}

void MenuNoticeBridge::post_done() {
    QMetaObject::invokeMethod(
        this, [this] { deleteLater(); }, Qt::QueuedConnection);
}

void MenuNoticeBridge::show(const QString& text) {
    if (!show_bubble_) {
        return;
    }
    try {
        show_bubble_(text, MENU_NOTICE_MS);
    } catch (const std::exception& error) {
        log::debug(failure_line_.toStdString() + "：" + error.what());
    }
}

}  // namespace pet::menu
