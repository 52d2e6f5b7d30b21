// The payload budget: content is shortened in stages, each from the input
// again, until the compact text fits; semantic values are never cut, so a
// payload whose semantic part alone is too large is refused instead.
#include <algorithm>
#include <vector>

#include "pet/agent_link/agent_event_protocol.h"
#include "pet/agent_link/compact_json.h"

namespace pet::agent_event_protocol {
namespace {

struct Caps {
    std::size_t string_chars;
    std::size_t items;
};

const char* const TRUNCATED = "[truncated]";

Json bound_value(const Json& value, int depth, bool semantic, const Caps& caps) {
    const bool container = value.is_object() || value.is_array();
    if (semantic && !container) {
        return value;
    }
    if (semantic && depth > MAX_SEMANTIC_DEPTH) {
        throw EventPayloadTooLarge("语义字段嵌套超过 " + std::to_string(MAX_SEMANTIC_DEPTH) +
                                   " 层，拒绝用占位符冒充语义值");
    }
    if (!semantic && depth > MAX_CONTENT_DEPTH) {
        return TRUNCATED;
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Code points never outnumber bytes: a short text needs no count.
        if (text.size() <= caps.string_chars ||
            agent_link::code_point_count(text) <= caps.string_chars) {
            return value;
        }
        return agent_link::first_code_points(text, caps.string_chars);
    }
    const std::size_t quota = std::max(MIN_CONTENT_ITEMS, caps.items);
    if (value.is_object()) {
        Json out = Json::object();
        std::size_t content_kept = 0;
        for (const auto& [key, member] : value.items()) {
            const bool semantic_key = is_semantic_key(key);
            if (semantic) {
                out[key] = bound_value(member, depth + 1, true, caps);
                continue;
            }
            if (!semantic_key) {
                if (content_kept >= quota) {
                    continue;
                }
                ++content_kept;
            }
            const std::string kept_key =
                semantic_key ? key : agent_link::first_code_points(key, MAX_CONTENT_KEY_CHARS);
            out[kept_key] = bound_value(member, depth + 1, semantic_key, caps);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        std::size_t taken = 0;
        for (const auto& element : value) {
            if (!semantic && taken >= quota) {
                break;
            }
            out.push_back(bound_value(element, depth + 1, semantic, caps));
            ++taken;
        }
        return out;
    }
    return value;
}

Json bound_payload(const Json& payload, const Caps& caps) {
    return bound_value(payload, 0, false, caps);
}

[[noreturn]] void refuse(std::size_t size) {
    throw EventPayloadTooLarge("语义字段本身超过 " + std::to_string(MAX_DATA_BYTES) +
                               " 字节（实得 " + std::to_string(size) + "），拒绝截断");
}

}  // namespace

Json bounded_data(const Json& value) {
    if (!value.is_object()) {
        return Json::object();
    }
    Caps caps{MAX_STRING_CHARS, DEFAULT_ITEM_LIMIT};
    Json bounded = bound_payload(value, caps);
    std::size_t size = encoded_size(bounded);

    while (size > MAX_DATA_BYTES && caps.string_chars > MIN_CONTENT_STRING_CHARS) {
        caps.string_chars =
            std::max(MIN_CONTENT_STRING_CHARS, caps.string_chars * MAX_DATA_BYTES / size);
        bounded = bound_payload(value, caps);
        size = encoded_size(bounded);
    }
    while (size > MAX_DATA_BYTES && caps.items > MIN_CONTENT_ITEMS) {
        caps.items = std::max(MIN_CONTENT_ITEMS, caps.items / 2);
        bounded = bound_payload(value, caps);
        size = encoded_size(bounded);
    }
    if (size > MAX_DATA_BYTES) {
        struct Ranked {
            std::string key;
            std::size_t chars;
        };
        std::vector<Ranked> ranking;
        for (const auto& [key, member] : bounded.items()) {
            ranking.push_back(
                {key, agent_link::code_point_count(agent_link::compact_json(member))});
        }
        std::stable_sort(ranking.begin(), ranking.end(),
                         [](const Ranked& a, const Ranked& b) { return a.chars > b.chars; });
        for (const auto& entry : ranking) {
            if (size <= MAX_DATA_BYTES) {
                break;
            }
            if (is_semantic_key(entry.key)) {
                continue;
            }
            bounded.erase(entry.key);
            size = encoded_size(bounded);
        }
    }
    if (size > MAX_DATA_BYTES) {
        refuse(size);
    }
    return bounded;
}

}  // namespace pet::agent_event_protocol
