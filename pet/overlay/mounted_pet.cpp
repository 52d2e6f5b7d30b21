#include "pet/overlay/mounted_pet.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "pet/base/logging.h"
#include "pet/base/run_isolated.h"
#include "pet/media/clip_library.h"
#include "pet/overlay/alert_carrier.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/pet_stage.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_bubble_follower.h"
#include "pet/overlay/sprite_pet_host.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

namespace {

// 0 or a missing value counts as 100; clamped to 0.5..3.0.
double bubble_text_scale(const json::Json& raw) {
    double percent = 100.0;
    if (raw.is_number()) {
        percent = raw.get<double>();
    }
    if (!std::isfinite(percent) || percent == 0.0) {
        percent = 100.0;
    }
    return std::clamp(percent / 100.0, 0.5, 3.0);
}

QString bubble_style_of(const SpriteConfig& settings) {
    const json::Json value = settings.get("self_talk_bubble_style", json::Json(""));
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

}  // namespace

void shutdown_pet_library(const LibraryOps& ops, media::ClipLibrary* library,
                          const QString& label) {
    if (!library) {
        return;
    }
    if (ops.shutdown) {
        const bool done = run_isolated(
            [&] { ops.shutdown(*library); },
            [&](const std::string& what) {
                log::warning(QStringLiteral("overlay: 退出时素材库收尾失败 (label=%1)：%2")
                                 .arg(label, QString::fromStdString(what))
                                 .toStdString());
            });
        if (done) {
            return;
        }
    }
    if (ops.pause_warm) {
        run_isolated([&] { ops.pause_warm(*library); },
                     [&](const std::string& what) {
                         log::warning(QStringLiteral("overlay: 退出时暂停预热失败 (label=%1)：%2")
                                          .arg(label, QString::fromStdString(what))
                                          .toStdString());
                     });
    }
}

MountedPet::MountedPet(Parts parts, const OverlayShellOptions& options, ScreenTopology& topology,
                       PetStage& stage)
    : slot_(parts.slot),
      options_(options),
      topology_(topology),
      stage_(stage),
      library_(std::move(parts.library)),
      sprite_(std::move(parts.sprite)),
      fell_back_(parts.fell_back),
      generation_(parts.generation),
      character_(library_ ? library_->character_id() : std::string()),
      awaiting_screen_(std::move(parts.awaiting_screen)) {}

MountedPet::~MountedPet() {
    // The self-talk, the host and the bubble refer to the sprite: they go
    // first.
    self_talk_.reset();
    host_.reset();
    if (follower_) {
        follower_->close();
        follower_.reset();
    }
}

const SpriteConfig& MountedPet::settings() {
    if (!settings_) {
        settings_ = std::make_unique<SpriteConfig>(slot_, options_.config_dir, options_.config);
    }
    return *settings_;
}

SettingReader MountedPet::setting_reader() {
    // A copy of the view as it stands: a reader kept past the next change
    // answers what was true when it was taken.
    return
        [view = std::make_shared<SpriteConfig>(settings())](
            std::string_view key, const json::Json& fallback) { return view->get(key, fallback); };
}

// --- speaking ---------------------------------------------------------------------

bool MountedPet::say(const QString& text, int duration_ms, const QString& subtitle) {
    if (!follower_ || stage_.alerts().bubble_blocked_for(sprite_.get())) {
        return false;
    }
    FollowerShowOptions options;
    options.subtitle = subtitle;
    return follower_->show(text, duration_ms, options);
}

bool MountedPet::show_image(const QImage& image, int duration_ms, double image_scale) {
    if (!follower_ || image.isNull() || stage_.alerts().bubble_blocked_for(sprite_.get()) ||
        !speech_visible()) {
        return false;
    }
    return follower_->show_image({}, duration_ms, image_scale, image);
}

void MountedPet::set_self_talk(std::unique_ptr<PetSelfTalk> talk) {
    self_talk_ = std::move(talk);
}

bool MountedPet::speech_visible() const {
    // A pet on a hidden window cannot be seen speaking.
    ScreenHost* host = topology_.host_for_sprite(sprite_.get());
    return sprite_->visible() && host != nullptr && host->overlay().isVisible();
}

void MountedPet::stand_in_window() {
    if (follower_) {
        return;
    }
    ScreenHost* host = topology_.host_for_sprite(sprite_.get());
    if (host == nullptr) {
        log::debug("overlay: 子 sprite 气泡建失败（无宿主窗）");
        return;
    }
    AlertCarrier& alerts = stage_.alerts();
    follower_ = std::make_unique<SpriteBubbleFollower>(
        &host->overlay(), sprite_.get(), bubble_style_of(settings()),
        [stage = &stage_](sprite::PetSprite& sprite) { stage->bubble_clicked(sprite); },
        [&alerts] { return alerts.monotonic_seconds(); });
    follower_->set_interactive(stage_.quick_chat_available());
    if (bubble::PetSpeechBubble* bubble = follower_->bubble()) {
        bubble->set_text_scale(
            bubble_text_scale(settings().get("bubble_text_scale", json::Json(100))));
    }
    alerts.adopt(*follower_);
}

void MountedPet::rebind_bubble() {
    ScreenHost* host = topology_.host_for_sprite(sprite_.get());
    if (follower_ && host) {
        follower_->rebind(&host->overlay(), host->overlay().geometry().topLeft());
    }
}

void MountedPet::close_bubble() {
    if (std::unique_ptr<SpriteBubbleFollower> follower = std::move(follower_)) {
        follower->close();
    }
}

void MountedPet::refresh_bubble_style() {
    forget_settings();
    if (!follower_ || follower_->bubble() == nullptr) {
        return;
    }
    const QString style = bubble_style_of(settings());
    follower_->bubble()->set_style(
        style.isEmpty() ? QString::fromLatin1(DEFAULT_SPRITE_BUBBLE_STYLE) : style);
    follower_->bubble()->set_text_scale(
        bubble_text_scale(settings().get("bubble_text_scale", json::Json(100))));
    try {
        follower_->refresh_anchor();
    } catch (const std::exception&) {
        log::debug("overlay: 气泡锚点刷新失败");
    }
}

SpritePetHost& MountedPet::host() {
    if (!host_) {
        host_ = std::make_unique<SpritePetHost>(stage_.alerts(), *this);
    }
    return *host_;
}

std::unique_ptr<SpriteServicePresenter> MountedPet::presenter() {
    return std::make_unique<SpriteServicePresenter>(stage_.alerts(), *this);
}

}  // namespace pet::overlay
