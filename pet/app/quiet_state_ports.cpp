#include "pet/app/quiet_state_ports.h"

namespace pet::app {
namespace {

std::shared_ptr<QuietStatePorts>& installed_ports() {
    static std::shared_ptr<QuietStatePorts> ports;
    return ports;
}

}  // namespace

void install_process_quiet_ports(std::shared_ptr<QuietStatePorts> ports) {
    installed_ports() = std::move(ports);
}

QuietStatePorts* process_quiet_ports() {
    return installed_ports().get();
}

QuietStatePorts::QuietStatePorts(QuietState& state, std::function<bool()> also_on_fullscreen)
    : state_(state), also_on_fullscreen_(std::move(also_on_fullscreen)) {}

bool QuietStatePorts::suppression_active(bool also_on_fullscreen) {
    return state_.suppression_active(also_on_fullscreen);
}

void QuietStatePorts::remember(const QString& text) {
    state_.remember(text);
}

std::optional<QStringList> QuietStatePorts::take_report() {
    return state_.take_report(also_on_fullscreen());
}

void QuietStatePorts::ack_report() {
    state_.ack_report();
}

bool QuietStatePorts::manual_active() {
    return state_.manual_active();
}

QString QuietStatePorts::remaining_label() {
    return state_.remaining_label();
}

int QuietStatePorts::started_minutes() {
    return state_.started_minutes();
}

void QuietStatePorts::start(int minutes) {
    state_.start(minutes);
}

bool QuietStatePorts::end_now() {
    return state_.end_now();
}

}  // namespace pet::app
