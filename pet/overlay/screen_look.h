// A pet looks at the screen: the screen is grabbed, the vision model of the
// chat subsystem describes it, and the pet that was asked says the answer
// in its bubble. Looks are spaced (a pet needs a breath between two), one
// is in flight at a time, and the model is asked on a worker thread the
// shell owns and joins within a bound at quit; an answer that arrives for
// a pet that has gone, or after quit, is dropped.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "pet/base/gui_delivered_worker.h"
#include "pet/base/json_dialect.h"

namespace pet::sprite {
class PetSprite;
}

namespace pet::overlay {

inline constexpr double LOOK_SPACING_S = 4.0;
inline constexpr double LOOK_QUIT_JOIN_S = 2.0;
inline constexpr int LOOK_SHORT_BUBBLE_MS = 3200;
inline constexpr int LOOK_WAIT_BUBBLE_MS = 6000;
inline constexpr int LOOK_ERROR_BUBBLE_MS = 5000;
inline constexpr const char* LOOK_BUSY_TEXT = "上一张还没看完呢…";
inline constexpr const char* LOOK_BREATH_TEXT = "喘口气嘛，刚看过啦…";
inline constexpr const char* LOOK_START_TEXT = "让我看看…";
inline constexpr const char* LOOK_ERROR_PREFIX = "看不清啊…";

// What a look asks of the chat subsystem's vision module. Called on the
// look worker; a failure throws.
class VisionPort {
  public:
    virtual ~VisionPort() = default;
    struct Request {
        json::Json provider;
        QString system_prompt;
        QString pet_name;
    };
    // All screens as one JPEG, in memory only.
    virtual QByteArray capture_screen_bytes() = 0;
    // The foreground program and its title, "name | title"; empty when
    // unknown.
    virtual QString foreground_app_info() { return {}; }
    virtual QString ask_about_screen(const QByteArray& jpeg, const QString& app_info,
                                     const Request& request) = 0;
};

// Until the chat subsystem is built: the model cannot be reached, and the
// pet says it cannot see.
class VisionStandIn final : public VisionPort {
  public:
    QByteArray capture_screen_bytes() override { return {}; }
    QString ask_about_screen(const QByteArray&, const QString&, const Request&) override;
};

// The bubble time of an answer: 150 ms a character, 4 to 12 s.
int look_reply_ms(const QString& reply);

class ScreenLook {
  public:
    struct Hooks {
        // The feature "vision"; inactive looks do nothing at all.
        std::function<bool()> active;
        // The pet of an absent request, and whether a pet is still mounted.
        std::function<sprite::PetSprite*()> main_sprite;
        std::function<bool(sprite::PetSprite*)> mounted;
        // A line over a pet for a time; dropped by the host while the pet's
        // bubbles are blocked.
        std::function<void(sprite::PetSprite&, const QString&, int)> bubble;
        // Provider, prompt and pet name for the initiator, read on the GUI
        // thread.
        std::function<VisionPort::Request(sprite::PetSprite&)> request;
        // Records a finished look (user text, reply) in the chat session.
        std::function<void(const QString&, const QString&)> synced;
        std::function<double()> clock;
    };

    ScreenLook(std::shared_ptr<VisionPort> vision, Hooks hooks);
    ~ScreenLook();
    ScreenLook(const ScreenLook&) = delete;
    ScreenLook& operator=(const ScreenLook&) = delete;

    void look_at_screen(sprite::PetSprite* sprite);
    bool busy() const { return busy_; }
    // Drops late answers and joins the workers within `bound_s`; true when
    // every worker ended.
    bool shutdown(double bound_s = LOOK_QUIT_JOIN_S);

  private:
    void say(const QString& text, int ms);
    void on_done(const QString& text, const QString& user_text, bool error);

    std::shared_ptr<VisionPort> vision_;
    Hooks hooks_;
    bool busy_ = false;
    bool closed_ = false;
    double last_look_ = 0.0;
    bool looked_ = false;
    QPointer<sprite::PetSprite> initiator_;
    GuiDeliveredWorker worker_;
};

}  // namespace pet::overlay
