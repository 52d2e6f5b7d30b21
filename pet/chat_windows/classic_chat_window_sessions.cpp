#include <QtWidgets/QComboBox>

#include "pet/base/text_chars.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/session_store.h"
#include "pet/chat/short_title.h"
#include "pet/chat_windows/chat_turn_context.h"
#include "pet/chat_windows/classic_chat_window.h"
#include "pet/chat_windows/classic_timeline.h"
#include "pet/chat_windows/delete_conversation_dialog.h"
#include "pet/dialogs/dialog_presenter.h"

// The classic window's conversations: the drop-down of the character's
// sessions and the new, rename, delete, clear and switch operations.
namespace pet::chat_windows::classic {

namespace {

constexpr int TITLE_CHARS = 60;
constexpr int TOOLTIP_ID_CHARS = 8;

QString to_q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void ChatWindow::open_newest_session() {
    session_ = newest_or_new_session(*store_, settings_, builder_, character_id_.toStdString());
}

void ChatWindow::save_session() {
    store_->save(session_);
}

void ChatWindow::load_timeline() {
    timeline_->load(session_.messages);
    timeline_->scroll_to_bottom();
}

void ChatWindow::refresh_sessions() {
    std::vector<chat::ChatSession> sessions = store_->list(character_id_.toStdString());
    if (sessions.empty()) {
        open_newest_session();
        sessions.push_back(session_);
    }
    {
        const QSignalBlocker quiet(session_combo_);
        session_combo_->clear();
        int current = -1;
        for (const chat::ChatSession& session : sessions) {
            if (session.session_id == session_.session_id)
                current = session_combo_->count();
            session_combo_->addItem(to_q(chat::short_title(session)), to_q(session.session_id));
        }
        if (current < 0) {
            current = 0;
            session_ = sessions.front();
        }
        session_combo_->setCurrentIndex(current);
    }
    session_combo_->setToolTip(QStringLiteral("当前会话：") +
                               to_q(session_.session_id).left(TOOLTIP_ID_CHARS));
    apply_readable_palettes();
}

void ChatWindow::select_session(int index) {
    const QString id = session_combo_->itemData(index).toString();
    if (id.isEmpty() || id.toStdString() == session_.session_id)
        return;
    abandon_turn();
    std::optional<chat::ChatSession> loaded =
        store_->load(id.toStdString(), character_id_.toStdString());
    if (!loaded) {
        refresh_sessions();
        return;
    }
    session_ = std::move(*loaded);
    load_timeline();
    refresh_sessions();
    reset_ready();
}

void ChatWindow::new_session() {
    abandon_turn();
    session_ = new_stored_session(*store_, settings_, builder_, character_id_.toStdString());
    timeline_->clear_rows();
    timeline_->set_empty_state(true);
    refresh_sessions();
    reset_ready();
}

void ChatWindow::rename_session() {
    dialogs::TextRequest request;
    request.parent = this;
    request.title = QStringLiteral("重命名会话");
    request.label = QStringLiteral("会话名称");
    request.initial = to_q(chat::short_title(session_));
    const std::optional<QString> entered = dialogs::dialog_presenter().ask_text(request);
    if (!entered)
        return;
    session_.custom_title = text::left_chars(entered->trimmed(), TITLE_CHARS).toStdString();
    store_->save(session_);
    refresh_sessions();
}

bool ChatWindow::confirm(bool clearing) {
    modern::DeleteConversationDialog card(
        clearing ? modern::clear_card_text() : modern::delete_card_text(1), this);
    return dialogs::dialog_presenter().run_dialog(card) == QDialog::Accepted;
}

void ChatWindow::delete_session() {
    if (!confirm(false))
        return;
    abandon_turn();
    store_->remove(session_);
    reset_ready();
    const std::string character = character_id_.toStdString();
    std::vector<chat::ChatSession> sessions = store_->list(character);
    const auto remaining =
        std::find_if(sessions.begin(), sessions.end(), [this](const chat::ChatSession& session) {
            return session.session_id != session_.session_id;
        });
    if (remaining != sessions.end()) {
        session_ = *remaining;
    } else {
        session_ = new_stored_session(*store_, settings_, builder_, character);
    }
    load_timeline();
    refresh_sessions();
}

void ChatWindow::clear_session() {
    if (!confirm(true))
        return;
    abandon_turn();
    session_ = store_->clear(session_);
    timeline_->clear_rows();
    timeline_->set_empty_state(true);
    refresh_sessions();
    reset_ready();
}

void ChatWindow::switch_character(const QString& character_id) {
    if (character_id.isEmpty() || character_id == character_id_)
        return;
    abandon_turn();
    character_id_ = character_id;
    timeline_->set_character_id(character_id_);
    install_memory_extraction(*service_, config_, memory_file());
    apply_character_theme();
    open_newest_session();
    refresh_sessions();
    load_timeline();
    apply_style();
    reset_ready();
}

}  // namespace pet::chat_windows::classic
