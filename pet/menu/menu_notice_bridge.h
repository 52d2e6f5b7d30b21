// Brings what a menu command's background thread has to say back to the
// GUI thread as a speech bubble. Made on the GUI thread before its thread
// starts; the thread posts a notice (or not) and then, in every case,
// done. Both are delivered in that order, so a notice always shows before
// the bridge goes away. Bridges keep themselves alive until done.
#pragma once

#include <functional>

#include <QtCore/QObject>
#include <QtCore/QString>

namespace pet::menu {

inline constexpr int MENU_NOTICE_MS = 6000;

class MenuNoticeBridge : public QObject {
  public:
    using ShowBubble = std::function<bool(const QString& text, int duration_ms)>;

    // `failure_line` is logged at debug level when the bubble fails.
    static MenuNoticeBridge* create(ShowBubble show_bubble, QString failure_line);

    // Any thread.
    void post_notice(const QString& text);
    void post_done();

    // Bridges not yet done (for tests).
    static int alive_count();

  private:
    MenuNoticeBridge(ShowBubble show_bubble, QString failure_line);
    ~MenuNoticeBridge() override;
    void show(const QString& text);

    ShowBubble show_bubble_;
    QString failure_line_;
};

}  // namespace pet::menu
