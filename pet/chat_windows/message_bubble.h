// One message of the modern chat window's timeline: the text (a reply as
// Markdown, a user's words as typed), a folding panel with the model's
// reasoning and its web-search steps, a status row for the streaming,
// failed and stopped states with a retry button, and the pin and copy
// tools under it. The bubble never talks to the chat engine: the window
// drives it and decides what its signals do.
#pragma once

#include <functional>
#include <optional>

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace pet::chat_windows::modern {

// What a finished reply keeps of its thinking panel.
struct ThinkingRecord {
    QString reasoning;
    QStringList activity;
};

class MessageBubble : public QFrame {
    Q_OBJECT

  public:
    // `role` is "user" or "assistant"; the character id only gives the
    // avatar its letter.
    explicit MessageBubble(const QString& role, const QString& content = {},
                           const QString& character_id = {}, QWidget* parent = nullptr);

    QString role() const { return role_; }
    // The raw text as set, never the HTML.
    QString content() const { return raw_text_; }
    // Rich text is forced on or off by `markdown`; without it a reply is
    // Markdown and a user's message plain text.
    void set_content(const QString& text, std::optional<bool> markdown = std::nullopt);

    void append_reasoning(const QString& text);
    void add_activity(const QString& line);
    // Folds the panel to its summary line, once.
    void finish_thinking();
    // Rebuilds the panel of a stored reply, folded.
    void restore_thinking(const QString& reasoning, const QStringList& activity = {});
    bool has_thinking() const;
    ThinkingRecord thinking_record() const;

    // "normal", "streaming", "error" or "stopped".
    void set_state(const QString& state);
    QString state() const { return state_; }

    // Hidden and in no layout: the window only recolours it.
    QLabel* avatar() const { return avatar_; }

    // Wall time of the last rich-text render, in milliseconds.
    double last_render_cost_ms() const { return last_render_cost_ms_; }
    // The delay of the render waiting for the burst to end; nothing when
    // no render is waiting.
    std::optional<int> pending_render_delay_ms() const;
    // The clock a render is measured with, in milliseconds; a steady clock
    // unless a test sets its own.
    void set_render_clock(std::function<double()> clock);

  signals:
    void retry_requested();
    void pin_requested();

  private:
    void render_body();
    void show_thinking();
    void refresh_thinking();
    void on_toggle(bool checked);
    void copy_content() const;
    void open_link(const QString& target) const;
    void hover_link(const QString& target);

    QString role_;
    QString state_ = QStringLiteral("normal");
    QString raw_text_;
    bool markdown_ = false;
    double last_render_cost_ms_ = 0.0;
    QString reasoning_;
    QStringList activity_;
    bool thinking_done_ = false;
    std::function<double()> clock_;

    QTimer render_timer_;
    QTimer thinking_timer_;
    QFrame* surface_ = nullptr;
    QToolButton* thinking_toggle_ = nullptr;
    QLabel* thinking_body_ = nullptr;
    QLabel* body_ = nullptr;
    QFrame* status_row_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* retry_button_ = nullptr;
    QFrame* tools_ = nullptr;
    QLabel* avatar_ = nullptr;
};

}  // namespace pet::chat_windows::modern
