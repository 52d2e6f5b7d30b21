// A pet's registration with the process's decode hub: while pets of one
// character show the same idle clip, one decoder serves them all. Only
// idles are shared: a pet joining a play receives it from where the first
// pet is, which an idle's loop hides and a click or a walk would not.
//
// The registration outlives replays of its clip, so a replay keeps its
// place (the publisher its subscribers, a subscriber its slot); it ends
// when the pet switches to another clip, is refused a start or lets its
// clip go. GUI thread.
#pragma once

#include <string>

#include <QPointer>
#include <QString>

namespace pet::media {
class Clip;
class DecodeFanoutHub;
}  // namespace pet::media

namespace pet::sprite {

class SharedDecodeTicket {
  public:
    SharedDecodeTicket() = default;
    SharedDecodeTicket(const SharedDecodeTicket&) = delete;
    SharedDecodeTicket& operator=(const SharedDecodeTicket&) = delete;

    // Null (the default): every clip decodes on its own. The hub must
    // outlive the pet.
    void set_hub(media::DecodeFanoutHub* hub);

    // Just before `clip` starts a play of `name`. A registration of another
    // clip or name ends first, naturally when its play had ended.
    void before_start(const std::string& name, media::Clip& clip, bool shareable);
    // The registered play ended by itself.
    void play_ended() { ended_ = true; }
    // The pet switches away from the clip; `natural` when its play had
    // ended by itself.
    void end(bool natural);
    // Whether the last play ended by itself.
    bool ended() const { return ended_; }

  private:
    media::DecodeFanoutHub* hub_ = nullptr;
    QPointer<media::Clip> clip_;
    QString name_;
    bool ended_ = false;
};

}  // namespace pet::sprite
