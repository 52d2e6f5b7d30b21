#include "pet/app/sprite_presenter_host.h"

#include <QPointer>

#include <memory>

#include "pet/overlay/mounted_pet.h"
#include "pet/overlay/overlay_shell.h"
#include "pet/overlay/sprite_pet_host.h"

namespace pet::app {

namespace {

class SpritePresenterHost final : public PetHost {
  public:
    explicit SpritePresenterHost(std::unique_ptr<overlay::SpriteServicePresenter> presenter)
        : presenter_(std::move(presenter)) {}

    bool is_visible() const override { return presenter_->presentation_available(); }
    QRect visible_content_rect() const override { return presenter_->visible_content_rect(); }
    bool show_bubble(const std::string& text, int duration_ms) override {
        return presenter_->show_bubble(QString::fromStdString(text), duration_ms);
    }
    bool show_bubble(const std::string& text, int duration_ms, const std::string& subtitle,
                     bool rich) override {
        overlay::FollowerShowOptions options;
        options.subtitle = QString::fromStdString(subtitle);
        options.subtitle_rich = rich;
        return presenter_->show_bubble(QString::fromStdString(text), duration_ms, options);
    }
    // A pet's own answers are ordinary bubbles: the alerts stay the shell's.
    bool show_alert(const std::string&) override { return false; }
    void resolve_alert() override {}
    void hold_bubble() override {}
    void set_bubble_suppressed(bool) override {}
    double scale() const override { return presenter_->scale(); }

  private:
    std::unique_ptr<overlay::SpriteServicePresenter> presenter_;
};

}  // namespace

std::function<PetHost*()> asking_pet_host(overlay::OverlayShell& shell, sprite::PetSprite& sprite) {
    overlay::MountedPet* pet = shell.roster().pet_of(&sprite);
    if (!pet) {
        return [] { return static_cast<PetHost*>(nullptr); };
    }
    std::unique_ptr<overlay::SpriteServicePresenter> presenter = pet->presenter();
    // The presenter knows which mount of the pet it serves; the shell's
    // pointer guards the bubbles it reaches through.
    auto host = std::make_shared<SpritePresenterHost>(std::move(presenter));
    return [guard = QPointer<overlay::OverlayShell>(&shell), host]() -> PetHost* {
        return guard && host->is_visible() ? host.get() : nullptr;
    };
}

}  // namespace pet::app
