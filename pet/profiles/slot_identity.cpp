#include "pet/profiles/slot_identity.h"

#include <charconv>

#include "pet/base/text_chars.h"

namespace pet {
namespace fs = std::filesystem;

namespace {

std::string range_text() {
    return std::to_string(SLOT_MIN) + ".." + std::to_string(SLOT_MAX);
}

// The digits of "slot-N": one or more ASCII digits after the prefix.
std::optional<std::string_view> slot_digits(std::string_view identity) {
    constexpr std::string_view prefix = "slot-";
    if (!identity.starts_with(prefix) || identity.size() == prefix.size()) {
        return std::nullopt;
    }
    const std::string_view digits = identity.substr(prefix.size());
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return digits;
}

}  // namespace

CapacityFullError::CapacityFullError(int max_slot)
    : ProfileError("overlay: 身份空间已满（" + std::to_string(SLOT_MIN) + ".." +
                   std::to_string(max_slot) + " 共 " + std::to_string(max_slot - SLOT_MIN + 1) +
                   " 个身份全部活跃）") {}

int check_slot(int slot) {
    if (slot < SLOT_MIN || slot > SLOT_MAX) {
        throw SlotRangeError("slot 必须在 " + range_text() + "，收到 " + std::to_string(slot));
    }
    return slot;
}

int check_slot_value(const json::Json& value) {
    if (value.is_null() || value.is_boolean()) {
        throw SlotRangeError("slot 必须是 " + range_text() + " 的整数，收到 " +
                             json::dump_compact(value));
    }
    if (!value.is_number_integer()) {
        throw SlotRangeError("slot 必须是整数，收到 " + json::dump_compact(value));
    }
    if (value.is_number_unsigned()
            ? value.get<std::uint64_t>() > std::uint64_t(SLOT_MAX)
            : (value.get<std::int64_t>() < SLOT_MIN || value.get<std::int64_t>() > SLOT_MAX)) {
        throw SlotRangeError("slot 必须在 " + range_text() + "，收到 " + json::dump_compact(value));
    }
    return static_cast<int>(value.get<std::int64_t>());
}

std::optional<int> parse_slot_text(std::string_view text) {
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    int slot = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
    if (error != std::errc() || end != text.data() + text.size() || slot < SLOT_MIN ||
        slot > SLOT_MAX) {
        return std::nullopt;
    }
    return slot;
}

std::optional<std::int64_t> slot_from_instance_id(std::string_view instance_id) {
    const std::string trimmed = text::trimmed(instance_id);  // the digits view points into it
    const auto digits = slot_digits(trimmed);
    if (!digits) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    if (ec != std::errc() || end != digits->data() + digits->size()) {
        return std::nullopt;
    }
    return value;
}

ProfileIdentity ProfileIdentity::of_slot(int slot) {
    return ProfileIdentity(check_slot(slot));
}

std::optional<ProfileIdentity> ProfileIdentity::parse(std::string_view identity) {
    const auto digits = slot_digits(identity);
    const auto slot = digits ? parse_slot_text(*digits) : std::nullopt;
    if (!slot) {
        return std::nullopt;
    }
    return ProfileIdentity(*slot);
}

std::string ProfileIdentity::text() const {
    return "slot-" + std::to_string(slot_);
}

std::string slot_to_instance_id(int slot) {
    return check_slot(slot) == 0 ? std::string() : "slot-" + std::to_string(slot);
}

fs::path get_config_path_for_slot(const fs::path& dir, int slot) {
    return check_slot(slot) == 0 ? dir / "config.json"
                                 : dir / ("config-slot-" + std::to_string(slot) + ".json");
}

fs::path get_sessions_dir_for_slot(const fs::path& dir, int slot) {
    return check_slot(slot) == 0 ? dir / "sessions"
                                 : dir / ("sessions-slot-" + std::to_string(slot));
}

}  // namespace pet
