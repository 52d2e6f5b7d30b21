#include "pet/app/voice_ports.h"

#include <utility>

namespace pet::app {
namespace {

voice::ReminderService voice_service(ReminderService service) {
    switch (service) {
        case ReminderService::Todo:
            return voice::ReminderService::Todo;
        case ReminderService::VoiceChime:
            return voice::ReminderService::VoiceChime;
        case ReminderService::ChatReplyReader:
            return voice::ReminderService::ChatReplyReader;
        case ReminderService::Festival:
            return voice::ReminderService::Festival;
    }
    return voice::ReminderService::Todo;
}

}  // namespace

VoicePorts::VoicePorts(std::shared_ptr<voice::VoiceServices> voice) : voice_(std::move(voice)) {}

bool VoicePorts::wanted(ReminderService service) {
    return voice_->wanted(voice_service(service));
}

void VoicePorts::create(ReminderService service) {
    voice_->create(voice_service(service));
}

void VoicePorts::stop(ReminderService service) {
    voice_->stop(voice_service(service));
}

}  // namespace pet::app
