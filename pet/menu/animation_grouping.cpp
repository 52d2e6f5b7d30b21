#include "pet/menu/animation_grouping.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace pet::menu {

namespace {

// Keys are compared in code points, so a character outside the basic plane
// is never split.
using Codes = std::u32string;

std::optional<Codes> dash_key(const QString& name) {
    const qsizetype dash = name.indexOf(QLatin1Char('-'));
    if (dash < 0) {
        return std::nullopt;
    }
    const QString head = name.left(dash).trimmed();
    if (head.isEmpty() || head == QString::fromUtf8(ANIMATION_GROUP_RESIDUAL_LABEL)) {
        return std::nullopt;
    }
    return head.toStdU32String();
}

bool starts_with(const Codes& text, const Codes& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<Codes> prefix_key(const Codes& name, const std::vector<Codes>& all) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::vector<const Codes*> head_family;
    for (const Codes& other : all) {
        if (other.front() == name.front()) {
            head_family.push_back(&other);
        }
    }
    if (static_cast<int>(head_family.size()) < ANIMATION_FAMILY_MIN_MEMBERS) {
        return std::nullopt;
    }
    Codes key = name.substr(0, 1);
    for (std::size_t length = 2;
         length <= static_cast<std::size_t>(ANIMATION_FAMILY_MAX_KEY_LEN) && name.size() >= length;
         ++length) {
        const Codes longer = name.substr(0, length);
        const bool shared =
            std::all_of(head_family.begin(), head_family.end(),
                        [&](const Codes* member) { return starts_with(*member, longer); });
        if (!shared) {
            break;
        }
        key = longer;
    }
    return key;
}

}  // namespace

std::vector<AnimationFamily> group_animation_entries(const QStringList& entries) {
    if (entries.size() < ANIMATION_GROUP_MIN_ENTRIES) {
        return {};
    }
    std::vector<Codes> codes;
    codes.reserve(entries.size());
    for (const QString& name : entries) {
        codes.push_back(name.toStdU32String());
    }
    std::vector<std::optional<Codes>> keys;
    std::map<Codes, int> counts;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        std::optional<Codes> key = dash_key(entries[i]);
        if (!key) {
            key = prefix_key(codes[i], codes);
        }
        if (key) {
            ++counts[*key];
        }
        keys.push_back(std::move(key));
    }
    std::vector<AnimationFamily> families;
    std::map<Codes, std::size_t> family_index;
    QStringList residual;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& key = keys[i];
        if (!key || counts[*key] < ANIMATION_FAMILY_MIN_MEMBERS) {
            residual.push_back(entries[i]);
            continue;
        }
        auto [it, fresh] = family_index.emplace(*key, families.size());
        if (fresh) {
            families.push_back({QString::fromStdU32String(*key), {}});
        }
        families[it->second].second.push_back(entries[i]);
    }
    if (families.size() + (residual.isEmpty() ? 0 : 1) < 2) {
        return {};
    }
    // Families appear in the order of their first members; the stable sort
    // keeps that order among equal sizes.
    std::stable_sort(families.begin(), families.end(), [](const auto& a, const auto& b) {
        return a.second.size() > b.second.size();
    });
    if (!residual.isEmpty()) {
        families.push_back({QString::fromUtf8(ANIMATION_GROUP_RESIDUAL_LABEL), residual});
    }
    return families;
}

}  // namespace pet::menu
