#include "pet/overlay/screen_look.h"

#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "pet/base/logging.h"
#include "pet/base/monotonic_clock.h"
#include "pet/base/named_thread.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

QString VisionStandIn::ask_about_screen(const QByteArray&, const QString&, const Request&) {
    throw std::runtime_error("视觉模型未接入");
}

int look_reply_ms(const QString& reply) {
    return std::max(4000, std::min(12000, 150 * int(reply.size())));
}

ScreenLook::ScreenLook(std::shared_ptr<VisionPort> vision, Hooks hooks)
    : vision_(std::move(vision)), hooks_(std::move(hooks)), worker_("overlay-look-screen") {
    if (!hooks_.clock) {
        hooks_.clock = pet::monotonic_seconds;
    }
}

ScreenLook::~ScreenLook() {
    shutdown(0.0);
}

void ScreenLook::say(const QString& text, int ms) {
    if (initiator_ && hooks_.bubble) {
        hooks_.bubble(*initiator_, text, ms);
    }
}

void ScreenLook::look_at_screen(sprite::PetSprite* sprite) {
    if (closed_ || !hooks_.active || !hooks_.active()) {
        return;
    }
    sprite::PetSprite* target =
        sprite ? sprite : (hooks_.main_sprite ? hooks_.main_sprite() : nullptr);
    if (!target || (hooks_.mounted && !hooks_.mounted(target))) {
        return;
    }
    if (busy_) {
        if (hooks_.bubble) {
            hooks_.bubble(*target, QString::fromUtf8(LOOK_BUSY_TEXT), LOOK_SHORT_BUBBLE_MS);
        }
        return;
    }
    initiator_ = target;
    const double now = hooks_.clock();
    if (looked_ && now - last_look_ < LOOK_SPACING_S) {
        say(QString::fromUtf8(LOOK_BREATH_TEXT), LOOK_SHORT_BUBBLE_MS);
        return;
    }
    looked_ = true;
    last_look_ = now;
    busy_ = true;
    say(QString::fromUtf8(LOOK_START_TEXT), LOOK_WAIT_BUBBLE_MS);
    const VisionPort::Request request =
        hooks_.request ? hooks_.request(*target) : VisionPort::Request{};
    try {
        // The answer runs only while the worker lives, so `this` does too.
        worker_.start([vision = vision_, request,
                       this](const std::atomic<bool>&) -> std::function<void()> {
            QString text;
            QString user_text;
            bool error = false;
            try {
                const QByteArray jpeg = vision->capture_screen_bytes();
                const QString info = vision->foreground_app_info();
                text = vision->ask_about_screen(jpeg, info, request);
                user_text = info.isEmpty() ? QStringLiteral("[看看屏幕]")
                                           : QStringLiteral("[看看屏幕] 前台窗口：%1").arg(info);
            } catch (const std::exception& failure) {
                log::warning(std::string("看看屏幕失败: ") + failure.what());
                text = QString::fromUtf8(failure.what());
                error = true;
            }
            return [this, text, user_text, error] { on_done(text, user_text, error); };
        });
    } catch (const std::exception& failure) {
        log::warning(std::string("看看屏幕线程启动失败: ") + failure.what());
        busy_ = false;
        return;
    }
}

void ScreenLook::on_done(const QString& text, const QString& user_text, bool error) {
    busy_ = false;
    if (error) {
        say(QString::fromUtf8(LOOK_ERROR_PREFIX) + text.left(60), LOOK_ERROR_BUBBLE_MS);
        return;
    }
    say(text, look_reply_ms(text));
    if (hooks_.synced) {
        hooks_.synced(user_text, text);
    }
}

bool ScreenLook::shutdown(double bound_s) {
    closed_ = true;
    return worker_.shutdown(bound_s);
}

}  // namespace pet::overlay
