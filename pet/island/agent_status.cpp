#include "pet/island/agent_status.h"

#include <algorithm>
#include <cmath>

#include "pet/base/text_chars.h"
#include "pet/island/row_layout.h"

namespace pet::island {

namespace {

bool is_work(const std::string& state) {
    return state == "working" || state == "thinking";
}

}  // namespace

DotState resolve_dot_state(const std::string& state, bool busy, bool pet_visible, bool done) {
    if (state == "error") {
        return DotState::Error;
    }
    if (state == "waiting_approval" || state == "waiting_question") {
        return DotState::Waiting;
    }
    if (is_work(state) || busy) {
        return DotState::Working;
    }
    if (!pet_visible || state == "offline") {
        return DotState::Hidden;
    }
    return done ? DotState::Done : DotState::Idle;
}

DotStyle dot_style(DotState state, const std::string& accent, const std::string& neutral) {
    switch (state) {
        case DotState::Error:
            return {DotShape::Glyph, DOT_ERROR_COLOR};
        case DotState::Waiting:
            return {DotShape::Ring, accent};
        case DotState::Working:
            return {DotShape::Solid, accent};
        case DotState::Hidden:
            return {DotShape::Ring, neutral};
        case DotState::Done:
            return {DotShape::Solid, DOT_DONE_COLOR};
        case DotState::Idle:
            break;
    }
    return {DotShape::Solid, neutral};
}

std::string card_status_text(DotState state, bool pet_visible) {
    switch (state) {
        case DotState::Error:
            return "出错";
        case DotState::Waiting:
            return "待确认";
        case DotState::Working:
            return "工作中";
        case DotState::Hidden:
            return pet_visible ? "KYV 离线" : "桌宠已隐藏";
        case DotState::Done:
            return "刚完成";
        case DotState::Idle:
            break;
    }
    return "空闲";
}

void AgentStatus::arm_done(bool window_shown, double now_s) {
    if (window_shown) {
        done_until_s_ = now_s + DOT_DONE_S;
    }
}

AgentStatus::Change AgentStatus::set_state(const std::string& raw, bool window_shown,
                                           bool pet_visible, double now_s) {
    const std::string state = text::trimmed(raw);
    if (state == state_) {
        return {};
    }
    const std::string previous = state_;
    state_ = state;
    if (state == "success") {
        arm_done(window_shown, now_s);
    }
    if (done(now_s) && dot(pet_visible, now_s) != DotState::Done) {
        stop_done();
    }
    return {true, is_work(state) && !is_work(previous)};
}

bool AgentStatus::set_busy(bool busy, bool window_shown, double now_s) {
    const bool rising = busy && !busy_;
    if (!busy && busy_) {
        arm_done(window_shown, now_s);
    }
    busy_ = busy;
    return rising;
}

SonarRing sonar_ring_params(double t) {
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    const double fade = std::pow(1.0 - t, 3.0);
    return {5.0 + 8.0 * t, round_half_even(90.0 * fade)};
}

}  // namespace pet::island
