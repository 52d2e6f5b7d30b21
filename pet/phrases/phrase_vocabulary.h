// The phrase event vocabulary: every event a phrase can be written for,
// the values its callers inject, which of them only an upstream record
// supplies, an example line, and what the event means for a reader of the
// persona document. One declarative table; everything else reads it.
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pet::phrases {

struct PhraseEvent {
    std::string_view key;
    // Injected by the event's callers, in this order.
    std::vector<std::string_view> parameters;
    // Those of `parameters` present only when the upstream record carries
    // them; they are auto-hidden when missing.
    std::vector<std::string_view> conditional;
    std::string_view display_hint;
    std::string_view description;
    // The upstream sources that fire the event.
    std::vector<std::string_view> sources;
};

struct PhraseVariable {
    std::string_view name;
    std::string_view description;
};

// The 30 events, sorted by key.
const std::vector<PhraseEvent>& phrase_events();
// Nothing for a key outside the vocabulary.
const PhraseEvent* find_phrase_event(std::string_view key);

// The 24 template variables with their descriptions, in document order.
const std::vector<PhraseVariable>& phrase_variables();

// Application events: never routed per agent.
inline constexpr std::array<std::string_view, 7> PUBLIC_DIALOGUE_EVENTS = {
    "balance.result",         "balance.loading",        "bridge.unknown",
    "bridge.install.pending", "bridge.install.success", "bridge.install.failed",
    "bridge.uninstall.failed"};
bool is_public_dialogue_event(std::string_view key);

// Retired values: never supplied any more, declared so that older custom
// phrases naming them still render, and always auto-hidden.
inline constexpr std::array<std::string_view, 3> LEGACY_HIDDEN_PARAMETERS = {"command", "argsKey",
                                                                             "reasons"};

// What a caller auto-hides for an event: its conditional parameters and
// the retired ones.
std::set<std::string> autohide_for_event(std::string_view key);

}  // namespace pet::phrases
