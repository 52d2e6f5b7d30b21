// A small speech-bubble window just above the pet for a quick exchange: one
// line typed, Enter, and the pet's answer streams in as a short Markdown
// preview, with a button to the full chat window when it is longer. It
// talks through its own chat service on the pet's session files, so every
// turn is found again in the chat windows' history. Its colours follow the
// pet's speech-bubble style. The island's chat bubble derives from it and
// replaces the anchoring and the showing. GUI thread only.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "pet/bubble/bubble_styles.h"
#include "pet/chat/chat_service.h"
#include "pet/chat/chat_session.h"
#include "pet/chat/chat_settings.h"
#include "pet/chat/prompt_builder.h"
#include "pet/chat/session_store.h"
#include "pet/quick_chat/quick_chat_surface.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace pet {
class ConfigView;
}  // namespace pet

namespace pet::quick_chat {

inline constexpr int MIN_WIDTH = 320;
inline constexpr int MAX_WIDTH = 460;
inline constexpr int OUTPUT_MIN_HEIGHT = 60;
inline constexpr int OUTPUT_MAX_HEIGHT = 220;
inline constexpr int ACTIVITY_HINT_LENGTH = 30;

class QuickChatBubble : public QWidget {
    Q_OBJECT

  public:
    using Surface = std::shared_ptr<QuickChatSurface>;

    // Takes the character's newest session (or starts one); not shown yet.
    explicit QuickChatBubble(std::shared_ptr<ConfigView> config, Surface pet_window = nullptr,
                             QWidget* parent = nullptr);
    ~QuickChatBubble() override;

    // Adopts the surface when one is given, places, shows and activates
    // the bubble with the focus in the text field.
    virtual void show_for_pet(Surface pet_window = nullptr);
    // Next to the pet surface; nothing without one that has a body.
    virtual void position_near_pet();
    // The character's newest session, or a new saved one.
    void refresh_session();
    // Abandons a running request (its answer is never stored) and takes
    // the character's newest session.
    void switch_character(const std::string& character_id);
    // On: a child widget of `host`; off: a top-level tool window again.
    void set_capture_compat(bool on, QuickChatCaptureHost* host = nullptr);
    // An answer is awaited or the service still works.
    bool request_in_flight() const;

    const Surface& pet_window() const { return pet_window_; }
    void set_pet_window(Surface surface) { pet_window_ = std::move(surface); }
    // Owners refresh it before each later showing.
    chat::ChatSettings settings;
    // Opens the full chat window when the pet surface cannot.
    std::function<void()> open_chat_callback;
    // Owners save the session through the store at exit.
    chat::SessionStore& store() { return store_; }
    chat::ChatSession& session() { return session_; }
    const std::string& character_id() const { return character_; }

    const bubble::BubbleStylePreset& style() const { return *preset_; }
    bool tail_up() const { return tail_up_; }
    bool capture_form() const { return capture_host_ != nullptr; }
    const QString& full_reply() const { return full_reply_; }
    const QString& preview() const { return preview_; }
    bool truncated() const { return truncated_; }
    QLabel* title_label() const { return title_; }
    QLabel* hint_label() const { return hint_; }
    QLabel* output_label() const { return output_; }
    QLineEdit* input() const { return input_; }
    QPushButton* open_chat_button() const { return open_button_; }
    QPushButton* send_button() const { return send_button_; }
    QWidget* open_chat_row() const { return open_row_; }

  public slots:
    // Enter and "发送": stops a running answer, else sends the typed line.
    void send();
    void open_full_chat();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // The area the bubble must stay in: the capture host's, else the
    // anchor's screen's.
    QRect available_area(const QRect& anchor) const;
    void set_tail_up(bool up);
    // One text as the whole reply, neither sent nor stored; an awaited
    // answer is given up (its notifications no longer match).
    void show_text(const QString& text);

  private:
    void build_widgets();
    void apply_style_sheet();
    void connect_service();
    void append_to_session(const chat::ChatMessage& message);
    bool presentation_valid() const;
    void set_reply(const QString& reply);
    void render();
    void clear_display();
    void check_deactivation();
    void become_top_level();

    void on_started(const QString& id);
    void on_activity(const QString& id, const QString& kind, const QString& text);
    void on_delta(const QString& id, const QString& text);
    void on_finished(const QString& id, const QString& reply);
    void on_error(const QString& id, const QString& message);
    void on_stopped(const QString& id);

    std::shared_ptr<ConfigView> config_;
    Surface pet_window_;
    Surface request_surface_;
    std::string character_;
    chat::PromptBuilder builder_;
    chat::SessionStore store_;
    chat::ChatSession session_;
    std::unique_ptr<chat::ChatService> service_;
    QString active_id_;
    QString full_reply_;
    QString preview_;
    bool truncated_ = false;
    const bubble::BubbleStylePreset* preset_;
    bool tail_up_ = false;
    QuickChatCaptureHost* capture_host_ = nullptr;
    QPointer<QWidget> capture_widget_;
    bool deactivation_check_pending_ = false;

    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* output_ = nullptr;
    QScrollArea* output_scroll_ = nullptr;
    QWidget* open_row_ = nullptr;
    QPushButton* open_button_ = nullptr;
    QPushButton* close_button_ = nullptr;
    QLineEdit* input_ = nullptr;
    QPushButton* send_button_ = nullptr;
};

}  // namespace pet::quick_chat
