// The shell's side of a click and of a hit: the pet's own sound, then its
// reaction.
#include <exception>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/self_talk_images.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

void OverlayShell::build_reactions() {
    ScreenLook::Hooks look;
    look.active = [this] { return services_->vision_active(); };
    look.main_sprite = [this] { return roster_ ? roster_->main_sprite() : nullptr; };
    look.mounted = [this](motion::PetSprite* sprite) {
        return roster_ && roster_->slot_of(sprite).has_value();
    };
    look.bubble = [this](motion::PetSprite& sprite, const QString& text, int duration_ms) {
        say_on_sprite(sprite, text, duration_ms);
    };
    look.request = [this](motion::PetSprite& sprite) {
        MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr;
        return pet ? services_->vision_request(*pet) : VisionPort::Request{};
    };
    look.clock = options_.monotonic;
    look_ = std::make_unique<ScreenLook>(
        options_.vision ? options_.vision : std::make_shared<VisionStandIn>(), std::move(look));
    if (!options_.sound_effects) {
        return;
    }
    SpriteSoundPlayer::Options sound;
    sound.config = options_.config;
    sound.data_dir = QString::fromStdString(options_.config_dir.string());
    const std::vector<ScreenHost*> hosts = topology_->hosts();
    sound.world = hosts.empty() ? nullptr : &hosts.front()->collision();
    sound.config_for = [this](motion::PetSprite& sprite) -> std::optional<motion::SettingReader> {
        return sprite_config(sprite);
    };
    sound.sprite_for_event = [this](const motion::CollisionEvent& event) {
        return sound_sprite_for_event(event);
    };
    sounds_ = std::make_unique<SpriteSoundPlayer>(*options_.sound_effects, std::move(sound));
}

void OverlayShell::equip_host_reactions(ScreenHost& host) {
    ShellOverlayWindow& window = host.overlay();
    window.set_click_feedback([this] {
        if (sounds_) {
            sounds_->on_click(nullptr);
        }
    });
    window.set_sprite_click_callback(
        [this](motion::PetSprite& sprite, const std::string& click_name) {
            on_sprite_click(sprite, click_name);
        });
    // The world of the event's own screen knows whether the other party
    // is a static member there.
    motion::SpriteCollisionWorld* world = &host.collision();
    world->add_collision_listener([this, world](const motion::CollisionEvent& event) {
        if (sounds_) {
            sounds_->on_collision(event, nullptr, world);
        }
    });
    bind_feeding(host);
}

void OverlayShell::bind_feeding(ScreenHost& host) {
    // A window gone with its screen takes nothing along: its feeding is
    // stopped here.
    for (auto& [window, feeding] : feedings_) {
        if (!window && feeding) {
            feeding->shutdown(0.0);
        }
    }
    std::erase_if(feedings_, [](const auto& entry) { return !entry.first; });
    if (stopped_ || quit_done_) {
        return;
    }
    ShellOverlayWindow* window = &host.overlay();
    std::optional<std::filesystem::path> stats;
    if (!options_.config_dir.empty()) {
        stats = options_.config_dir / FEED_STATS_FILE_NAME;
    }
    SpriteFeeding::Hooks hooks;
    hooks.primary = [this, window]() -> motion::PetSprite* {
        motion::PetSprite* main = roster_ ? roster_->main_sprite() : nullptr;
        return main && topology_->host_for_sprite(main) &&
                       &topology_->host_for_sprite(main)->overlay() == window
                   ? main
                   : nullptr;
    };
    hooks.animate = [this,
                     guard = QPointer<ShellOverlayWindow>(window)](motion::PetSprite& sprite) {
        media::ClipLibrary* library = roster_ ? roster_->library_of(&sprite) : nullptr;
        motion::BehaviorController* behavior = guard ? guard->behavior() : nullptr;
        if (!library || !behavior) {
            return;
        }
        static StdRandomSource random;
        if (const auto name = pick_eating_animation(behavior->categories(*library).acts, random)) {
            behavior->play_once(sprite, *name);
        }
    };
    hooks.bubble = [this](const FeedingResult& result, motion::PetSprite* sprite) {
        motion::PetSprite* fed = sprite ? sprite : (roster_ ? roster_->main_sprite() : nullptr);
        if (fed) {
            say_on_sprite(*fed, feeding_bubble_text(result), FEEDING_BUBBLE_MS,
                          QString::fromUtf8(FEEDING_BUBBLE_SUBTITLE));
        }
    };
    hooks.offer = [this](const QStringList& paths) { services_->interpret_files(paths); };
    for (auto& [bound, feeding] : feedings_) {
        if (bound == window) {
            feeding->shutdown(0.0);
        }
    }
    std::erase_if(feedings_, [window](const auto& entry) { return entry.first == window; });
    auto feeding = std::make_unique<SpriteFeeding>(*window, stats, std::move(hooks));
    window->set_feeding(feeding.get());
    feedings_.emplace_back(window, std::move(feeding));
}

bool OverlayShell::say_on_sprite(motion::PetSprite& sprite, const QString& text, int duration_ms,
                                 const QString& subtitle) {
    if (!bubbles_ || bubbles_->bubble_blocked_for(&sprite)) {
        return false;
    }
    FollowerShowOptions options;
    options.subtitle = subtitle;
    return bubbles_->show_bubble_text_for(&sprite, text, duration_ms, options);
}

bool OverlayShell::show_image_on_sprite(motion::PetSprite& sprite, const QImage& image,
                                        int duration_ms, double image_scale) {
    if (!bubbles_ || image.isNull() || bubbles_->bubble_blocked_for(&sprite) ||
        !bubbles_->sprite_speech_visible(&sprite)) {
        return false;
    }
    SpriteBubbleFollower* follower = bubbles_->follower_for(&sprite);
    return follower != nullptr && follower->show_image({}, duration_ms, image_scale, image);
}

void OverlayShell::warm_sound_effects_once() {
    if (sound_warmed_) {
        return;
    }
    sound_warmed_ = true;
    if (!options_.sound_effects || (!sound_switch(options_.config, "click_sound_enabled") &&
                                    !sound_switch(options_.config, "collision_sound_enabled"))) {
        return;
    }
    options_.sound_effects->warm_click_sound_effects(
        options_.config("click_sound_pack", json::Json::object()),
        QString::fromStdString(options_.config_dir.string()), CLICK_SOUND_WARM_LIMIT);
}

void OverlayShell::look_at_screen(motion::PetSprite* sprite) {
    if (look_) {
        look_->look_at_screen(sprite);
    }
}

void OverlayShell::shutdown_workers() {
    if (roster_) {
        for (const auto& pet : roster_->pets()) {
            if (pet->self_talk()) {
                pet->self_talk()->stop();
            }
        }
    }
    self_talk_images_->shutdown();
    if (look_ && !look_->shutdown()) {
        log::warning("overlay: 看看屏幕线程未在时限内结束");
    }
    for (auto& [window, feeding] : feedings_) {
        if (window) {
            window->set_feeding(nullptr);
        }
        if (feeding && !feeding->shutdown()) {
            log::warning("overlay: 投喂统计线程未在时限内结束");
        }
    }
}

void OverlayShell::on_sprite_click(motion::PetSprite& sprite, const std::string& click_name) {
    const QPointer<motion::PetSprite> guard = &sprite;
    if (sounds_) {
        sounds_->on_click(&sprite);
    }
    MountedPet* pet = guard && roster_ ? roster_->pet_of(&sprite) : nullptr;
    if (!pet) {
        return;
    }
    try {
        const motion::SettingReader view = pet->setting_reader();
        if (config::is_truthy(view("click_show_balance", json::Json(false)))) {
            services_->show_balance(*pet);
        } else if (config::is_truthy(view("click_show_self_talk", json::Json(false))) &&
                   pet->self_talk()) {
            pet->self_talk()->show_click_line(QString::fromStdString(click_name));
        }
    } catch (const std::exception& error) {
        log::warning(std::string("overlay: 点击反应失败: ") + error.what());
    }
}

motion::SettingReader OverlayShell::sprite_config(motion::PetSprite& sprite) {
    MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr;
    return pet ? pet->setting_reader() : options_.config;
}

motion::PetSprite* OverlayShell::sound_sprite_for_event(const motion::CollisionEvent& event) const {
    if (!roster_ || (event.a.empty() && event.b.empty())) {
        return nullptr;
    }
    for (motion::PetSprite* sprite : roster_->all_sprites()) {
        try {
            const std::string id = motion::sprite_member_id(*sprite);
            if (id == event.a || id == event.b) {
                return sprite;
            }
        } catch (const std::exception&) {
            continue;
        }
    }
    return nullptr;
}

}  // namespace pet::overlay
