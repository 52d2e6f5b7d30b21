#include "pet/sprite/shared_decode_ticket.h"

#include "pet/media/clip.h"
#include "pet/media/decode_fanout_hub.h"

namespace pet::sprite {

void SharedDecodeTicket::set_hub(media::DecodeFanoutHub* hub) {
    if (hub != hub_) {
        end(false);
    }
    hub_ = hub;
}

void SharedDecodeTicket::before_start(const std::string& name, media::Clip& clip, bool shareable) {
    const QString qname = QString::fromStdString(name);
    if (clip_ && (clip_ != &clip || name_ != qname || !shareable)) {
        end(ended_);
    }
    ended_ = false;
    if (!hub_ || !shareable) {
        return;
    }
    if (hub_->shareable_start(qname, &clip) != media::ShareRole::Local) {
        clip_ = &clip;
        name_ = qname;
    }
}

void SharedDecodeTicket::end(bool natural) {
    if (hub_ && clip_) {
        hub_->shareable_end(name_, clip_.data(), natural);
    }
    clip_.clear();
    name_.clear();
}

}  // namespace pet::sprite
