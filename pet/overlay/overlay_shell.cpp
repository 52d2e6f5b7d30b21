#include "pet/overlay/overlay_shell.h"

#include <QBitmap>
#include <QGuiApplication>

#include <algorithm>

#include "pet/base/logging.h"
#include "pet/config_schema/typed_read.h"
#include "pet/media/catalogue.h"
#include "pet/media/clip.h"
#include "pet/overlay/input_passthrough.h"
#include "pet/overlay/overlay_shell_stage.h"
#include "pet/overlay/overlay_visibility_gate.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/overlay/self_talk_images.h"
#include "pet/overlay/session_watcher.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/overlay/sprite_context_menu.h"
#include "pet/platform/native_window_api.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

OverlayShell::OverlayShell(OverlayShellOptions options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      slingshot_([config = options_.config] {
          return config::read_setting(config, config::keys::SLINGSHOT_ENABLED);
      }),
      golden_spin_(options_.monotonic),
      stage_(std::make_unique<Stage>(*this)),
      cursor_(std::make_unique<CursorPassthrough>([this] {
          std::vector<ShellOverlayWindow*> windows;
          if (topology_) {
              for (ScreenHost* host : topology_->hosts()) {
                  windows.push_back(&host->overlay());
              }
          }
          return windows;
      })),
      services_(std::make_shared<NoPetServices>()),
      self_talk_images_(std::make_shared<SelfTalkImageLoader>()) {
    if (!options_.sprite_factory) {
        options_.sprite_factory = [](media::ClipLibrary* library, const QPointF& pos,
                                     double scale) {
            return std::make_unique<sprite::PetSprite>(library, pos, motion::Facing::Left, scale);
        };
    }
    if (!options_.character_writer) {
        options_.character_writer = [dir = options_.config_dir](int slot) {
            return slot_character_writer(dir, slot);
        };
    }
    if (!options_.native_windows) {
        options_.native_windows = platform::desktop_native_window_api();
    }
    if (!options_.library_ops.shutdown) {
        options_.library_ops = product_library_ops();
    }
    // Asked at the first show of any window, so the answer covers every
    // window the shell ever shows, hot-plugged ones included.
    compositor_gate_ = new CompositorGate(options_.compositor_check, this);
    connect(compositor_gate_, &CompositorGate::compositor_missing, this,
            [this](const QString& notice) {
                if (!options_.show_bubble || !options_.show_bubble(notice, 12000)) {
                    log::warning(QStringLiteral("overlay: 提示未能上屏（无可见气泡面）：%1")
                                     .arg(notice)
                                     .toStdString());
                    emit notice_unseen(notice);
                }
            });
    driver_ = new TickDriver(this);
    // Thrown or pushed pets change window after each tick's advance.
    driver_->set_post_advance([this](double) {
        if (roster_ && drag_) {
            drag_->after_advance(roster_->all_sprites());
        }
    });
    topology_ = std::make_unique<ScreenTopology>(
        ScreenTopologyOptions{
            .home_screen = options_.home_screen,
            // Read once: a change applies after a restart, since the
            // windows' topology is built from it.
            .cross_screen_allowed =
                options_.cross_screen_feature &&
                config::read_setting(options_.config, config::keys::ALLOW_CROSS_SCREEN),
            .macos = options_.macos,
            .before_host_window = options_.before_host_window,
            .edge_probe_enabled =
                [config = options_.config] {
                    return config::read_setting(config, config::keys::EDGE_PROBE_ENABLED);
                },
            .monotonic = options_.monotonic},
        driver_,
        // Each hook finds its owner gone while the shell is built or torn
        // down, and then does nothing.
        TopologyHooks{
            .pets =
                [this] {
                    return roster_ ? roster_->all_sprites() : std::vector<sprite::PetSprite*>{};
                },
            .assigned_screen = [this](const sprite::PetSprite& sprite) -> QScreen* {
                return persistence_ ? persistence_->assigned_screen(sprite) : nullptr;
            },
            .assign_screen =
                [this](sprite::PetSprite& sprite, const QScreen* screen) {
                    if (persistence_) {
                        persistence_->remember_sprite_screen(sprite, screen);
                    }
                },
            .rehomed =
                [this](sprite::PetSprite& sprite) {
                    if (persistence_) {
                        persistence_->bind_position_listener(sprite);
                    }
                    if (MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr) {
                        pet->rebind_bubble();
                    }
                },
            .host_built = [this](ScreenHost& host) { equip_host(host); },
            .screen_added =
                [this] {
                    if (persistence_) {
                        persistence_->settle_awaiting_screens();
                    }
                },
            .dragged_sprite = [this] { return drag_ ? drag_->drag_relaxed_sprite() : nullptr; },
            .save_after_pass =
                [this](sprite::PetSprite& sprite) {
                    if (persistence_) {
                        persistence_->save_after_pass(sprite);
                    }
                },
            .passes_done =
                [this] {
                    if (persistence_) {
                        persistence_->flush_deferred_geometry_save();
                    }
                },
            .host_removing =
                [this](ScreenHost& host) {
                    if (island_) {
                        island_->host_removing(WallHost{&host.collision(), &host.overlay()});
                    }
                },
            .host_removed =
                [this] {
                    if (island_) {
                        island_->host_removed();
                    }
                }});
    roster_ = std::make_unique<PetRoster>(
        options_, *topology_, *stage_,
        RosterHooks{.mounted =
                        [this](MountedPet& pet, std::optional<QString> first_screen, bool placed) {
                            persistence_->on_mounted(pet, std::move(first_screen), placed);
                            if (alerts_) {
                                pet.stand_in_window();
                            }
                            pet.set_self_talk(make_self_talk(pet));
                        },
                    .leaving =
                        [this](MountedPet& pet) {
                            if (alerts_) {
                                alerts_->on_leaving(pet);
                            }
                            persistence_->on_leaving(pet);
                        },
                    .left =
                        [this](int slot) {
                            persistence_->on_left(slot);
                            // The alert moves to a pet that is left.
                            if (alerts_) {
                                alerts_->on_left();
                            }
                        },
                    .spawned = [this](int slot) { persistence_->on_spawned(slot); },
                    .clips_paused = [this] { return driver_ && driver_->suspended(); }});
    alerts_ = std::make_unique<AlertCarrier>(*topology_, *roster_, options_.config);
    if (options_.monotonic) {
        alerts_->set_clock(options_.monotonic);
    }
    persistence_ = std::make_unique<GeometryPersistence>(options_, *topology_, *roster_);
    drag_ = std::make_unique<DragHandover>(*topology_, *persistence_);
    drag_->set_rehomed([this](sprite::PetSprite& sprite) {
        if (MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr) {
            pet->rebind_bubble();
        }
    });
    reactions_ = std::make_unique<SpriteReactions>(options_, *topology_, *roster_);
    // The windows built with the topology came before their reactions.
    for (ScreenHost* host : topology_->hosts()) {
        reactions_->equip(*host, true);
    }
    build_chains();
    roster_->mount_remembered();
    watcher_ = new FullscreenCursorWatcher(this);
    connect(watcher_, &FullscreenCursorWatcher::cursor_visibility_changed, this,
            [this](platform::CursorState state) { cursor_->on_cursor_visibility_changed(state); });
    connect(watcher_, &FullscreenCursorWatcher::fullscreen_changed, this,
            &OverlayShell::on_fullscreen_changed);
    apply_window_capabilities();
    if (const std::optional<QString> reason = roster_->log_no_pets()) {
        emit no_pets(*reason);
    }
    if (options_.watch_session) {
        install_session_watcher();
        connect(qApp, &QCoreApplication::aboutToQuit, this, &OverlayShell::on_about_to_quit);
    }
}

OverlayShell::~OverlayShell() {
    if (session_watcher_) {
        delete session_watcher_.data();
    }
    // The wall leaves its world while the world is still there.
    island_.reset();
    // Bubbles follow sprites and windows: they go first.
    alerts_.reset();
    // Sprites leave their windows before the windows and hosts go.
    drag_.reset();
    roster_.reset();
    persistence_.reset();
    topology_.reset();
}

void OverlayShell::equip_host(ScreenHost& host) {
    ShellOverlayWindow& window = host.overlay();
    window.set_show_gate(
        [gate = compositor_gate_] { return !gate || gate->translucent_show_allowed(); });
    // The cursor probe runs only while some window is visible.
    window.set_visibility_callback(
        [](OverlayWindow& shown, bool visible) { note_overlay_visibility(&shown, visible); });
    if (options_.native_windows) {
        install_native_window_layer(window, *options_.native_windows);
    }
    window.set_slingshot(&slingshot_);
    // The sing animation plays again as it ends while the music lasts.
    host.behavior().set_sing_continue_provider([this] { return music_ && music_->singing(); });
    host.behavior().set_on_flight_changed([this](sprite::PetSprite& sprite, bool flying) {
        MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr;
        if (pet && alerts_) {
            alerts_->on_flight_changed(*pet, flying);
        }
    });
    window.set_menu_builder([this](sprite::PetSprite& sprite) {
        return sprite_context_menu(*this, sprite, options_.config_store);
    });
    window.set_click_route_spin([this](sprite::PetSprite& sprite) {
        MountedPet* pet = roster_ ? roster_->pet_of(&sprite) : nullptr;
        return pet && pet->route_click_golden_spin();
    });
    // Keyed by the shell: a window rebuilt over the same object is not
    // subscribed twice, and a window the shell outlives asks nothing of it.
    window.add_sprite_removed_listener(
        this, [shell = QPointer<OverlayShell>(this)](sprite::PetSprite& sprite) {
            if (shell) {
                shell->golden_spin_.forget(sprite);
            }
        });
    window.set_drag_committed_callback([this](sprite::PetSprite& sprite) {
        if (drag_) {
            drag_->on_drag_committed(sprite);
        }
    });
    window.set_handover_callback([this](sprite::PetSprite& sprite, const QPoint& global) {
        if (drag_) {
            drag_->hand_over_drag(sprite, global);
        }
    });
    window.set_grab_finished_callback([this] {
        if (drag_) {
            drag_->on_grab_finished();
        }
        cursor_->on_press_ended();
    });
    window.set_shown_callback([this] { cursor_->converge(); });
    window.set_user_input_callback([this] { cursor_->converge(); });
    // A window built at run time (a screen plugged in) gets the settings the
    // others have.
    apply_host_window_caps(host);
    if (reactions_) {
        reactions_->equip(host, !stopped_ && !quit_done_);
    }
}

void OverlayShell::build_chains() {
    BehaviorOf behavior = [this](sprite::PetSprite& sprite) -> sprite::BehaviorController* {
        ScreenHost* host = topology_ ? topology_->host_for_sprite(&sprite) : nullptr;
        return host ? &host->behavior() : nullptr;
    };
    MusicSinging::Hooks music;
    music.feature_active = options_.music_active;
    music.config = options_.config;
    music.detector = options_.music_detector;
    music.visible = [this] { return alerts_ && alerts_->target_sprite() != nullptr; };
    music.dragging = [this] {
        if (!roster_) {
            return false;
        }
        const std::vector<sprite::PetSprite*> sprites = roster_->all_sprites();
        return std::any_of(sprites.begin(), sprites.end(),
                           [](sprite::PetSprite* sprite) { return sprite->dragging(); });
    };
    // The pet the shell speaks through: the lowest shown slot.
    const std::function<sprite::PetSprite*()> target = [this] {
        return alerts_ ? alerts_->target_sprite() : nullptr;
    };
    music.target = target;
    music.main_sprite = [this] { return roster_ ? roster_->main_sprite() : nullptr; };
    music.behavior = behavior;
    music.clock = options_.monotonic;
    music_ = std::make_unique<MusicSinging>(std::move(music));
    links_ = std::make_unique<LinkAnimations>(
        LinkAnimations::Hooks{.target = target, .behavior = behavior, .spin = &golden_spin_});
    links_->set_next_provider(options_.link_next_provider);
    // Music first: the link chain's edge sees the state the music left.
    driver_->add_extra_controller(music_.get());
    driver_->add_extra_controller(links_.get());

    IslandWall::Hooks island;
    // The island's own screen decides; a pet handed to another window
    // never moves the wall.
    island.host_for = [this](IslandSurface& surface) -> std::optional<WallHost> {
        ScreenHost* host = nullptr;
        if (QScreen* screen = surface.current_screen(); screen && topology_) {
            host = topology_->host_for_screen(screen);
        }
        if (!host && topology_) {
            host = topology_->main_host();
        }
        if (!host) {
            return std::nullopt;
        }
        return WallHost{&host->collision(), &host->overlay()};
    };
    island.make_bridge = options_.island_bridge;
    island.sounds = [this] { return reactions_ ? reactions_->sounds() : nullptr; };
    island.kinetic = [driver = driver_] {
        if (driver) {
            driver->note_kinetic();
        }
    };
    island_ = std::make_unique<IslandWall>(std::move(island));
}

void OverlayShell::attach_island(std::shared_ptr<IslandSurface> island) {
    island_->attach(std::move(island));
}

void OverlayShell::set_file_interpret_offer(std::function<void(const QStringList&)> offer) {
    reactions_->set_interpret_offer(std::move(offer));
}

void OverlayShell::set_services(std::shared_ptr<PetServices> services) {
    services_ = services ? std::move(services) : std::make_shared<NoPetServices>();
    if (reactions_) {
        reactions_->set_services(services_);
    }
}

bool OverlayShell::show_notice(const QString& text, int duration_ms) {
    return options_.show_bubble && options_.show_bubble(text, duration_ms);
}

void OverlayShell::start() {
    if (started_) {
        return;
    }
    started_ = true;
    stopped_ = false;
    qApp->installEventFilter(this);
    reactions_->warm_sounds_once();
    music_->sync();
    persistence_->sync_runtime_marker();
    for (ScreenHost* host : topology_->hosts()) {
        host->overlay().show();
        host->overlay().start();
    }
    // What was said before the windows could be seen.
    alerts_->windows_shown();
}

std::optional<QPixmap> sprite_current_pixmap(const sprite::PetSprite& sprite) {
    if (!sprite.pixmap().isNull()) {
        return sprite.shown_pixmap();
    }
    if (const media::Clip* clip = sprite.clip()) {
        const QImage image = media::clip_current_image(*clip);
        if (!image.isNull()) {
            return QPixmap::fromImage(image);
        }
    }
    return std::nullopt;
}

QPixmap crop_icon_pixmap(const QPixmap& pixmap, int size) {
    QPixmap source = pixmap;
    const QRect opaque = QRegion(pixmap.mask()).boundingRect();
    if (opaque.isValid() && !opaque.isEmpty()) {
        source = pixmap.copy(opaque);
    }
    return source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace pet::overlay
