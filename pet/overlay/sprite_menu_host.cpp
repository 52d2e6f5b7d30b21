#include "pet/overlay/sprite_menu_host.h"

#include <QAction>
#include <QSignalBlocker>

#include <algorithm>
#include <exception>

#include "pet/base/logging.h"
#include "pet/config/config.h"
#include "pet/config/slot_routed_config.h"
#include "pet/media/character_discovery.h"
#include "pet/media/character_manifest.h"
#include "pet/media/menu_thumbnails.h"
#include "pet/media/movie_library.h"
#include "pet/menu/animation_icon_cache.h"
#include "pet/menu/menu_leaf_pet_controls.h"
#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/screen_host.h"
#include "pet/overlay/shell_overlay_window.h"
#include "pet/sprite/behavior_controller.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

// The pet's routed view: its per-pet keys from its own profile, the rest
// from the main configuration. Made on the first read, so that a menu that
// reads nothing opens nothing.
class SpriteMenuHost::ConfigAdapter final : public menu::MenuConfigView {
  public:
    ConfigAdapter(std::shared_ptr<Config> main, int slot) : main_(std::move(main)), slot_(slot) {}

    json::Json get(const std::string& key, const json::Json& fallback) const override {
        ConfigView* view = this->view();
        return view ? view->get(key, fallback) : fallback;
    }
    void set(const std::string& key, const json::Json& value) override {
        if (ConfigView* view = this->view()) {
            view->set(key, value);
        }
    }
    bool save() override {
        ConfigView* view = this->view();
        return view && view->save();
    }
    QString character_alias(const QString& character_id) const override {
        ConfigView* view = this->view();
        return view ? QString::fromStdString(view->character_alias(character_id.toStdString()))
                    : QString();
    }
    void set_character_alias(const QString& character_id, const QString& name) override {
        if (ConfigView* view = this->view()) {
            view->set_character_alias(character_id.toStdString(), name.toStdString());
        }
    }

  private:
    ConfigView* view() const {
        if (!main_ || slot_ < 0) {
            return nullptr;
        }
        if (!routed_) {
            try {
                routed_ = SlotRoutedConfig::create(RoutedIdentity::plain(main_->dir(), slot_),
                                                   main_, slot_);
            } catch (const std::exception& error) {
                log::warning(std::string("overlay: 菜单读取宠物配置失败：") + error.what());
                return nullptr;
            }
        }
        return routed_.get();
    }

    std::shared_ptr<Config> main_;
    int slot_;
    mutable std::shared_ptr<SlotRoutedConfig> routed_;
};

namespace {

// The animation files of the pet's library as the menu opens: the submenu
// workers decode from these paths, never from the library, which a
// character switch may replace while they run.
using AnimationPaths = std::map<QString, std::filesystem::path>;

std::shared_ptr<const AnimationPaths> animation_paths_of(media::ClipLibrary* library) {
    auto paths = std::make_shared<AnimationPaths>();
    if (const auto* movies = dynamic_cast<const media::MovieLibrary*>(library)) {
        for (const std::string& name : movies->names()) {
            if (auto path = movies->clip_path(name)) {
                paths->emplace(QString::fromStdString(name), std::move(*path));
            }
        }
    }
    return paths;
}

// One decoder and disk cache of thumbnails for every pet and menu.
media::MenuThumbnails& process_menu_thumbnails() {
    static media::MenuThumbnails thumbnails;
    return thumbnails;
}

std::shared_ptr<menu::AnimationIconCache> process_animation_icon_cache() {
    static const auto cache = std::make_shared<menu::AnimationIconCache>();
    return cache;
}

QStringList to_list(const std::vector<std::string>& names) {
    QStringList out;
    for (const std::string& name : names) {
        out << QString::fromStdString(name);
    }
    return out;
}

}  // namespace

QStringList MediaCharacterCatalog::available_characters() {
    return to_list(media::list_available_characters());
}

QString MediaCharacterCatalog::display_name(const QString& id) {
    return QString::fromStdString(media::character_display_name(id.toStdString()));
}

SpriteMenuHost::SpriteMenuHost(OverlayShell& shell, sprite::PetSprite& sprite,
                               std::shared_ptr<Config> config)
    : shell_(shell), sprite_(&sprite) {
    cfg_ = std::make_unique<ConfigAdapter>(std::move(config), slot());
    // Keyed by this menu's own path table: the cache never serves another
    // character's picture, and the thumbnails' own cache keeps repeats cheap.
    std::shared_ptr<const AnimationPaths> paths = animation_paths_of(sprite.library());
    if (!paths->empty()) {
        animation_icons = menu::make_animation_icon_source(
            [paths] { return menu::AnimationLibraryRef(paths); },
            [](const menu::AnimationLibraryRef& library, const QString& name) {
                const auto& table = *std::static_pointer_cast<const AnimationPaths>(library);
                const auto it = table.find(name);
                return it == table.end() ? QImage()
                                         : process_menu_thumbnails().thumbnail(it->second);
            },
            process_animation_icon_cache());
    }
    on_spawn_pet = [this] { shell_.roster().spawn_pet(); };
    on_clear_spawned_pets = [this] { shell_.roster().clear_spawned_pets(); };
    on_open_modern_settings = [this] {
        const int pet_slot = slot();
        if (pet_slot >= 0) {
            shell_.services().open_settings("slot-" + std::to_string(pet_slot));
        }
    };
    trigger_golden_spin = [this] {
        if (MountedPet* clicked = pet()) {
            clicked->route_click_golden_spin();
        }
    };
    icon_pixmap = [this](int pixels) {
        if (!alive()) {
            return QPixmap();
        }
        const std::optional<QPixmap> frame = sprite_current_pixmap(*sprite_);
        return frame ? crop_icon_pixmap(*frame, pixels) : QPixmap();
    };
    // Commands that answer later (from a worker) keep this callback after
    // the menu and its host are gone: it holds the shell, not the host.
    show_bubble = [&shell = shell_](const QString& text, int duration_ms) {
        return shell.show_notice(text, duration_ms);
    };
    rename_character = [this] {
        if (alive()) {
            menu::rename_current_character(*this);
        }
    };
    // The entries the services do not offer are left out of the menu.
    PetServices& services = shell_.services();
    if (services.offers_balance()) {
        on_show_balance = [this](menu::MenuHost&) {
            if (MountedPet* pet = mounted()) {
                shell_.services().show_balance(*pet);
            }
        };
    }
    if (services.offers_weather()) {
        on_show_weather = [this](menu::MenuHost&) {
            if (MountedPet* pet = mounted()) {
                shell_.services().show_weather(*pet);
            }
        };
    }
    if (services.offers_update_check()) {
        on_check_update = [this](menu::MenuHost&) { shell_.services().check_update(); };
    }
    if (services.offers_chat()) {
        on_open_chat = [this] { shell_.services().open_chat(); };
    }
    if (services.vision_active()) {
        on_look_screen = [this] {
            if (MountedPet* clicked = pet()) {
                clicked->look_at_screen();
            }
        };
    }
}

SpriteMenuHost::~SpriteMenuHost() = default;

MountedPet* SpriteMenuHost::pet() const {
    return sprite_ ? shell_.roster().pet_of(sprite_.data()) : nullptr;
}

bool SpriteMenuHost::alive() const {
    return sprite_ && shell_.roster().slot_of(sprite_.data()).has_value();
}

MountedPet* SpriteMenuHost::mounted() const {
    return sprite_ ? shell_.roster().pet_of(sprite_.data()) : nullptr;
}

int SpriteMenuHost::slot() const {
    const std::optional<int> found =
        sprite_ ? shell_.roster().slot_of(sprite_.data()) : std::optional<int>();
    return found.value_or(-1);
}

menu::MenuConfigView& SpriteMenuHost::cfg() {
    return *cfg_;
}

namespace {

const sprite::BehaviorPools* pools_of(OverlayShell& shell, sprite::PetSprite* sprite) {
    ScreenHost* host = sprite ? shell.topology().host_of(sprite) : nullptr;
    media::ClipLibrary* library = sprite ? sprite->library() : nullptr;
    return host && library ? &host->behavior().categories(*library) : nullptr;
}

}  // namespace

QStringList SpriteMenuHost::idles() const {
    const sprite::BehaviorPools* pools = pools_of(shell_, sprite_.data());
    return pools ? to_list(pools->idles) : QStringList();
}

QStringList SpriteMenuHost::turns() const {
    const sprite::BehaviorPools* pools = pools_of(shell_, sprite_.data());
    return pools ? to_list(pools->turns) : QStringList();
}

QStringList SpriteMenuHost::moves() const {
    const sprite::BehaviorPools* pools = pools_of(shell_, sprite_.data());
    return pools ? to_list(pools->moves) : QStringList();
}

QStringList SpriteMenuHost::clicks() const {
    const sprite::BehaviorPools* pools = pools_of(shell_, sprite_.data());
    return pools ? to_list(pools->clicks) : QStringList();
}

QStringList SpriteMenuHost::acts() const {
    const sprite::BehaviorPools* pools = pools_of(shell_, sprite_.data());
    return pools ? to_list(pools->acts) : QStringList();
}

void SpriteMenuHost::switch_clip(const QString& name) {
    if (ScreenHost* host = alive() ? shell_.topology().host_of(sprite_) : nullptr) {
        host->behavior().play_once(*sprite_, name.toStdString());
    }
}

void SpriteMenuHost::trigger_move(const QString& name) {
    if (ScreenHost* host = alive() ? shell_.topology().host_of(sprite_) : nullptr) {
        host->behavior().play_move_once(*sprite_, name.toStdString());
    }
}

bool SpriteMenuHost::persist(std::string_view key, const json::Json& value) {
    MountedPet* clicked = pet();
    if (!clicked) {
        return false;
    }
    if (clicked->persist_setting(key, value)) {
        return true;
    }
    log::warning(QStringLiteral("overlay: 菜单设置保存失败 (%1)，运行态未应用")
                     .arg(QString::fromUtf8(key.data(), static_cast<int>(key.size())))
                     .toStdString());
    shell_.show_notice(QStringLiteral("设置保存失败，未应用这次改动，请稍后重试"),
                       SETTING_SAVE_FAILED_MS);
    return false;
}

double SpriteMenuHost::playback_speed() const {
    return sprite_ ? sprite_->playback_speed() : 1.0;
}

void SpriteMenuHost::set_playback_speed(double value) {
    if (persist("playback_speed", value) && value != sprite_->playback_speed()) {
        sprite_->set_playback_speed(value);
    }
}

double SpriteMenuHost::scale() const {
    return sprite_ ? sprite_->scale() : 1.0;
}

void SpriteMenuHost::change_scale(double value) {
    if (value > 0.0 && persist("scale", value)) {
        pet()->set_scale(value);
    }
}

bool SpriteMenuHost::drag_physics() const {
    return sprite_ ? sprite_->drag_physics() : true;
}

void SpriteMenuHost::set_drag_physics(bool on) {
    if (persist("drag_physics", on)) {
        sprite_->set_drag_physics(on);
    }
}

bool SpriteMenuHost::no_move() const {
    ScreenHost* host = sprite_ ? shell_.topology().host_of(sprite_) : nullptr;
    return host ? host->behavior().no_move() : false;
}

void SpriteMenuHost::set_no_move(bool on) {
    for (ScreenHost* host : shell_.topology().hosts()) {
        host->behavior().set_no_move(on);
    }
    cfg_->set("no_move", on);
    cfg_->save();
}

void SpriteMenuHost::set_on_top(bool on) {
    // Every composite window takes the choice at once; it is also kept in
    // the configuration, so that the next start and the next settings pass
    // agree with what the windows do now.
    shell_.set_on_top(on);
    cfg_->set("on_top", on);
    cfg_->save();
}

void SpriteMenuHost::set_edge_probe_enabled(bool on) {
    // The peek worlds read the key on every tick.
    cfg_->set("edge_probe_enabled", on);
    cfg_->save();
}

void SpriteMenuHost::go_default_corner() {
    if (MountedPet* clicked = pet()) {
        clicked->go_default_corner();
    }
}

void SpriteMenuHost::hide() {
    if (!alive()) {
        return;
    }
    // The main pet hides them all (the tray shows them again); a spawned
    // pet hides alone.
    if (slot() == 0) {
        shell_.set_pet_visible(false);
    } else {
        pet()->set_visible(false);
    }
}

void SpriteMenuHost::request_quit() {
    shell_.services().quit();
}

void SpriteMenuHost::request_switch_character(const QString& id) {
    if (MountedPet* clicked = pet()) {
        clicked->switch_character(id.toStdString());
    }
}

void SpriteMenuHost::toggle_proactive_enabled(bool) {}

void SpriteMenuHost::set_proactive_option(const QString&, const json::Json&) {}

void SpriteMenuHost::toggle_agent_link(const QString& key, bool on, QAction* action) {
    if (const std::optional<bool> applied = shell_.services().set_agent_link_enabled(key, on)) {
        if (!*applied && action) {
            const QSignalBlocker blocker(action);
            action->setChecked(!on);
        }
        return;
    }
    // No agent link runs in this process: the wish is stored for when one
    // does.
    json::Json group = cfg_->get("agent_link", json::Json::object());
    if (!group.is_object()) {
        group = json::Json::object();
    }
    group[key.toStdString()] = on;
    cfg_->set("agent_link", group);
    if (!cfg_->save() && action) {
        const QSignalBlocker blocker(action);
        action->setChecked(!on);
    }
}

QWidget* SpriteMenuHost::dialog_parent() {
    ScreenHost* host = sprite_ ? shell_.topology().host_of(sprite_) : nullptr;
    return host ? &host->overlay() : nullptr;
}

void SpriteMenuHost::exit_pet() {
    if (alive()) {
        shell_.roster().exit_pet(sprite_);
    }
}

}  // namespace pet::overlay
