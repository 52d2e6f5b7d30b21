// The windows' side of a click, a hit and a drop: the pet's own sound, then
// its reaction; the look at the screen; the feeding of each window.
#include "pet/overlay/sprite_reactions.h"

#include <exception>

#include "pet/base/config_value_rules.h"
#include "pet/base/logging.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/pet_roster.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/screen_topology.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/window_capabilities.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

SpriteReactions::SpriteReactions(const OverlayShellOptions& options, ScreenTopology& topology,
                                 PetRoster& roster)
    : options_(options), topology_(topology), roster_(roster) {
    ScreenLook::Hooks look;
    look.active = [this] { return services_->vision_active(); };
    look.main_sprite = [this] { return roster_.main_sprite(); };
    look.mounted = [this](sprite::PetSprite* sprite) {
        return roster_.slot_of(sprite).has_value();
    };
    look.bubble = [this](sprite::PetSprite& sprite, const QString& text, int duration_ms) {
        say(sprite, text, duration_ms);
    };
    look.request = [this](sprite::PetSprite& sprite) {
        MountedPet* pet = roster_.pet_of(&sprite);
        return pet ? services_->vision_request(*pet) : VisionPort::Request{};
    };
    look.synced = options_.look_synced;
    look.clock = options_.monotonic;
    look_ = std::make_unique<ScreenLook>(
        options_.vision ? options_.vision : std::make_shared<VisionStandIn>(), std::move(look));
    if (!options_.sound_effects) {
        return;
    }
    SpriteSoundPlayer::Options sound;
    sound.config = options_.config;
    sound.data_dir = QString::fromStdString(options_.config_dir.string());
    const std::vector<ScreenHost*> hosts = topology_.hosts();
    sound.world = hosts.empty() ? nullptr : &hosts.front()->collision();
    sound.config_for = [this](sprite::PetSprite& sprite) -> std::optional<SettingReader> {
        MountedPet* pet = roster_.pet_of(&sprite);
        return pet ? pet->setting_reader() : options_.config;
    };
    sound.sprite_for_event = [this](const sprite::CollisionEvent& event) {
        return sprite_for_event(event);
    };
    sounds_ = std::make_unique<SpriteSoundPlayer>(*options_.sound_effects, std::move(sound));
}

SpriteReactions::~SpriteReactions() = default;

void SpriteReactions::equip(ScreenHost& host, bool feeding) {
    ShellOverlayWindow& window = host.overlay();
    window.set_click_feedback([this] {
        if (sounds_) {
            sounds_->on_click(nullptr);
        }
    });
    window.set_sprite_click_callback(
        [this](sprite::PetSprite& sprite, const std::string& click_name) {
            if (MountedPet* pet = roster_.pet_of(&sprite)) {
                pet->on_click(click_name);
            }
        });
    // The world of the event's own screen knows whether the other party
    // is a static member there.
    sprite::SpriteCollisionWorld* world = &host.collision();
    world->add_collision_listener([this, world](const sprite::CollisionEvent& event) {
        if (sounds_) {
            sounds_->on_collision(event, nullptr, world);
        }
    });
    bind_feeding(host, feeding);
}

void SpriteReactions::bind_feeding(ScreenHost& host, bool feeding) {
    // A window gone with its screen takes nothing along: its feeding is
    // stopped here.
    for (auto& [window, bound] : feedings_) {
        if (!window && bound) {
            bound->shutdown(0.0);
        }
    }
    std::erase_if(feedings_, [](const auto& entry) { return !entry.first; });
    if (!feeding) {
        return;
    }
    ShellOverlayWindow* window = &host.overlay();
    std::optional<std::filesystem::path> stats;
    if (!options_.config_dir.empty()) {
        stats = options_.config_dir / FEED_STATS_FILE_NAME;
    }
    SpriteFeeding::Hooks hooks;
    hooks.primary = [this, window]() -> sprite::PetSprite* {
        sprite::PetSprite* main = roster_.main_sprite();
        return main && topology_.host_for_sprite(main) &&
                       &topology_.host_for_sprite(main)->overlay() == window
                   ? main
                   : nullptr;
    };
    hooks.animate = [this,
                     guard = QPointer<ShellOverlayWindow>(window)](sprite::PetSprite& sprite) {
        media::ClipLibrary* library = roster_.library_of(&sprite);
        sprite::BehaviorController* behavior = guard ? guard->behavior() : nullptr;
        if (!library || !behavior) {
            return;
        }
        static StdRandomSource random;
        if (const auto name = pick_eating_animation(behavior->categories(*library).acts, random)) {
            behavior->play_once(sprite, *name);
        }
    };
    hooks.bubble = [this](const FeedingResult& result, sprite::PetSprite* sprite) {
        sprite::PetSprite* fed = sprite ? sprite : roster_.main_sprite();
        if (fed) {
            say(*fed, feeding_bubble_text(result), FEEDING_BUBBLE_MS,
                QString::fromUtf8(FEEDING_BUBBLE_SUBTITLE));
        }
    };
    // Read at each drop, so an offer set later reaches every window.
    hooks.offer = [this](const QStringList& paths) {
        if (interpret_offer_) {
            interpret_offer_(paths);
        }
    };
    for (auto& [bound_window, bound] : feedings_) {
        if (bound_window == window) {
            bound->shutdown(0.0);
        }
    }
    std::erase_if(feedings_, [window](const auto& entry) { return entry.first == window; });
    auto made = std::make_unique<SpriteFeeding>(*window, stats, std::move(hooks));
    window->set_feeding(made.get());
    feedings_.emplace_back(window, std::move(made));
}

bool SpriteReactions::say(sprite::PetSprite& sprite, const QString& text, int duration_ms,
                          const QString& subtitle) const {
    MountedPet* pet = roster_.pet_of(&sprite);
    return pet && pet->say(text, duration_ms, subtitle);
}

void SpriteReactions::clicked(MountedPet& pet, const std::string& click_name) {
    sprite::PetSprite& sprite = pet.sprite();
    const QPointer<sprite::PetSprite> guard = &sprite;
    if (sounds_) {
        sounds_->on_click(&sprite);
    }
    if (!guard) {
        return;
    }
    try {
        const SettingReader view = pet.setting_reader();
        if (config::is_truthy(view("click_show_balance", json::Json(false)))) {
            services_->show_balance(pet);
        } else if (config::is_truthy(view("click_show_self_talk", json::Json(false))) &&
                   pet.self_talk()) {
            pet.self_talk()->show_click_line(QString::fromStdString(click_name));
        }
    } catch (const std::exception& error) {
        log::warning(std::string("overlay: 点击反应失败: ") + error.what());
    }
}

void SpriteReactions::warm_sounds_once() {
    if (warmed_) {
        return;
    }
    warmed_ = true;
    if (!options_.sound_effects || (!sound_switch(options_.config, "click_sound_enabled") &&
                                    !sound_switch(options_.config, "collision_sound_enabled"))) {
        return;
    }
    options_.sound_effects->warm_click_sound_effects(
        options_.config("click_sound_pack", json::Json::object()),
        QString::fromStdString(options_.config_dir.string()), CLICK_SOUND_WARM_LIMIT);
}

void SpriteReactions::shutdown_workers() {
    if (!look_->shutdown()) {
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

void SpriteReactions::set_services(std::shared_ptr<PetServices> services) {
    services_ = services ? std::move(services) : std::make_shared<NoPetServices>();
}

sprite::PetSprite* SpriteReactions::sprite_for_event(const sprite::CollisionEvent& event) const {
    if (event.a.empty() && event.b.empty()) {
        return nullptr;
    }
    for (sprite::PetSprite* sprite : roster_.all_sprites()) {
        try {
            const std::string id = sprite::sprite_member_id(*sprite);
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
