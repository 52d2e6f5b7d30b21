// The shell's reminder and speech ports over the voice services.
#pragma once

#include <memory>
#include <string>

#include "pet/app/app_services.h"
#include "pet/voice/voice_services.h"

namespace pet::app {

class VoicePorts final : public ReminderPort, public SpeechPort {
  public:
    explicit VoicePorts(std::shared_ptr<voice::VoiceServices> voice);
    voice::VoiceServices& voice() const { return *voice_; }

    // ReminderPort
    bool wanted(ReminderService service) override;
    void create(ReminderService service) override;
    void sync() override { voice_->sync(); }
    void stop(ReminderService service) override;
    void voice_chime_now() override { voice_->voice_chime_now(); }
    void toggle_voice_chime() override { voice_->toggle_voice_chime(); }
    void festival_now() override { voice_->festival_now(); }
    void toggle_festival() override { voice_->toggle_festival(); }
    void open_todo_panel() override { voice_->open_todo_panel(); }
    void divination_draw() override { voice_->divination_draw(); }
    void divination_hint_on_interaction() override { voice_->divination_hint_on_interaction(); }

    // SpeechPort
    void precache_self_talk_voice(const std::string& reason) override { voice_->precache(reason); }
    void speak_self_talk(const std::string& text) override { voice_->say_self_talk(text); }

  private:
    std::shared_ptr<voice::VoiceServices> voice_;
};

}  // namespace pet::app
