// Each pet's self-talk as the shell gives it at the mount: the pet's own
// settings view, its own bubble, the one picture loader every pet shares.
#include <QGuiApplication>
#include <QScreen>

#include "pet/base/config_value_rules.h"
#include "pet/base/program_assets.h"
#include "pet/config/config.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/pet_self_talk.h"
#include "pet/sprite/pet_sprite.h"

namespace pet::overlay {

std::unique_ptr<PetSelfTalk> OverlayShell::make_self_talk(MountedPet& pet) {
    // The pet owns what is made here, and the shell outlives its pets.
    PetSelfTalkDeps deps;
    deps.view = [&pet] { return pet.setting_reader(); };
    deps.click_texts = [store = options_.config_store](const QString& character,
                                                       const QString& animation) {
        QStringList lines;
        const json::Json bound =
            store ? store->click_talk_texts_for(character.toStdString(), animation.toStdString())
                  : json::Json();
        if (bound.is_array()) {
            for (const json::Json& line : bound) {
                if (line.is_string() && !line.get<std::string>().empty()) {
                    lines.append(QString::fromStdString(line.get<std::string>()));
                }
            }
        }
        return lines;
    };
    deps.show_text = [&pet](const QString& text, int duration_ms) {
        return pet.say(text, duration_ms);
    };
    deps.show_image = [&pet](const QImage& image, int duration_ms, double image_scale) {
        return pet.show_image(image, duration_ms, image_scale);
    };
    deps.images = self_talk_images_;
    deps.image_dir = [](const QString& setting) {
        const std::filesystem::path assets = program_assets_dir();
        return resolve_self_talk_image_dir(setting, assets.parent_path(),
                                           assets / "dev_aruv_ivi_dazo");
    };
    // Every pet's pictures are decoded at the main configuration's size.
    deps.image_edge = [config = options_.config] {
        const json::Json stored = config ? config("self_talk_image_scale", 100) : json::Json();
        const double factor = config::float_or_default(stored, 100.0, 50.0, 300.0) / 100.0;
        const QScreen* screen = QGuiApplication::primaryScreen();
        return self_talk_image_cache_edge(factor, screen ? screen->devicePixelRatio() : 1.0);
    };
    deps.can_speak = [this, &pet] { return pet.sprite().visible() && pets_visible(); };
    deps.scale = [&pet] { return pet.sprite().scale(); };
    auto talk = std::make_unique<PetSelfTalk>(std::move(deps));
    talk->reload();
    return talk;
}

void OverlayShell::stop_self_talk() {
    if (roster_) {
        for (const auto& pet : roster_->pets()) {
            if (pet->self_talk()) {
                pet->self_talk()->stop();
            }
        }
    }
    self_talk_images_->shutdown();
}

}  // namespace pet::overlay
