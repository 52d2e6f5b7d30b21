#include "pet/agent_link/dependency_paths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>
#include <string_view>
#include <system_error>
#include <tuple>

#include "pet/agent_link/host_profiles.h"
#include "pet/base/logging.h"
#include "pet/base/path_checks.h"
#include "pet/base/text_chars.h"

namespace pet::agent_link {

namespace fs = std::filesystem;
using json::Json;

namespace {

const char* const LOCAL_SPEC_PREFIXES[] = {"link:", "file:"};
const char* const REMOTE_SPEC_PREFIXES[] = {"http:",   "https:",  "git:",       "git+",
                                            "github:", "gitlab:", "bitbucket:", "workspace:",
                                            "npm:",    "portal:", "patch:",     "catalog:"};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "./", "../", one or two slashes, or a drive letter path.
bool pathlike(std::string_view spec) {
    if (!spec.empty() && is_separator(spec[0])) {
        return true;
    }
    if (spec.size() >= 2 && spec[0] == '.' && is_separator(spec[1])) {
        return true;
    }
    if (spec.size() >= 3 && spec[0] == '.' && spec[1] == '.' && is_separator(spec[2])) {
        return true;
    }
    return spec.size() >= 3 && std::isalpha(static_cast<unsigned char>(spec[0])) &&
           spec[1] == ':' && is_separator(spec[2]);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool exists_quietly(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error) && !error;
}

// Up to `cap` entries of a folder, in the order the folder gives them.
std::vector<fs::path> first_entries(const fs::path& dir, int cap) {
    std::vector<fs::path> entries;
    std::error_code error;
    for (fs::directory_iterator it(dir, error), end;
         !error && it != end && static_cast<int>(entries.size()) < cap; it.increment(error)) {
        entries.push_back(it->path());
    }
    return entries;
}

fs::file_time_type modified_or_zero(const fs::path& path) {
    std::error_code error;
    const fs::file_time_type time = fs::last_write_time(path, error);
    return error ? fs::file_time_type{} : time;
}

std::optional<fs::path> sibling_with_other_version(const fs::path& missing, int scan_cap) {
    const fs::path parent = missing.parent_path();
    const std::string name = missing.filename().string();
    static const std::regex VERSION_TOKEN(R"((\d+(?:\.\d+)*(?:-[0-9A-Za-z.]+)?))");
    std::smatch token;
    if (!is_dir(parent) || !std::regex_search(name, token, VERSION_TOKEN)) {
        return std::nullopt;
    }
    const std::string head = token.prefix().str();
    const std::string tail = token.suffix().str();
    std::optional<std::tuple<std::array<long long, 4>, std::string>> best;
    for (const fs::path& entry : first_entries(parent, scan_cap)) {
        const std::string candidate = entry.filename().string();
        if (candidate.size() < head.size() + tail.size() || candidate.rfind(head, 0) != 0 ||
            candidate.compare(candidate.size() - tail.size(), tail.size(), tail) != 0) {
            continue;
        }
        auto key = std::make_tuple(version_numbers(candidate), candidate);
        if (!best || key > *best) {
            best = std::move(key);
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return parent / std::get<1>(*best);
}

std::optional<fs::path> same_tail_elsewhere(const fs::path& missing, int max_ancestors,
                                            int scan_cap) {
    std::vector<fs::path> ancestors;
    for (fs::path at = missing.parent_path(); !at.empty(); at = at.parent_path()) {
        ancestors.push_back(at);
        if (at == at.parent_path()) {
            break;
        }
    }
    const std::vector<fs::path> parts(missing.begin(), missing.end());
    const int levels = std::min<int>(max_ancestors, static_cast<int>(ancestors.size()) - 1);
    for (int depth = 1; depth <= levels; ++depth) {
        const fs::path& base = ancestors[static_cast<std::size_t>(depth)];
        fs::path tail;
        for (std::size_t i = parts.size() - static_cast<std::size_t>(depth); i < parts.size();
             ++i) {
            tail /= parts[i];
        }
        std::optional<fs::path> newest;
        fs::file_time_type newest_time{};
        if (!is_dir(base)) {
            continue;
        }
        for (const fs::path& entry : first_entries(base, scan_cap)) {
            const fs::path match = entry / tail;
            if (!is_dir(entry) || !is_dir(match)) {
                continue;
            }
            const fs::file_time_type time = modified_or_zero(match);
            if (!newest || time > newest_time) {
                newest = match;
                newest_time = time;
            }
        }
        if (newest) {
            return newest;
        }
    }
    return std::nullopt;
}

struct Finding {
    std::string name;
    std::string spec;
    std::optional<fs::path> suggestion;
};

std::vector<Finding> missing_specs(const fs::path& profile, const Json& manifest) {
    std::vector<Finding> findings;
    const Json* dependencies = json::member(manifest, "dependencies");
    if (dependencies == nullptr || !dependencies->is_object()) {
        return findings;
    }
    for (const auto& [name, spec] : dependencies->items()) {
        if (!spec.is_string()) {
            continue;
        }
        const auto target = path_spec_target(spec.get<std::string>(), profile);
        if (target && !exists_quietly(*target)) {
            findings.push_back({name, spec.get<std::string>(), suggest_path_replacement(*target)});
        }
    }
    return findings;
}

}  // namespace

std::array<long long, 4> version_numbers(const std::string& name) {
    std::array<long long, 4> numbers{};
    std::size_t filled = 0;
    for (std::size_t i = 0; i < name.size() && filled < numbers.size();) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            ++i;
            continue;
        }
        long long value = 0;
        for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
            value = std::min(value * 10 + (name[i] - '0'), 1'000'000'000'000LL);
        }
        numbers[filled++] = value;
    }
    return numbers;
}

std::optional<fs::path> path_spec_target(const std::string& spec, const fs::path& profile) {
    const std::string trimmed = text::trimmed(spec);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    for (const char* prefix : REMOTE_SPEC_PREFIXES) {
        if (starts_with_nocase(trimmed, prefix)) {
            return std::nullopt;
        }
    }
    std::string rest;
    if (std::any_of(std::begin(LOCAL_SPEC_PREFIXES), std::end(LOCAL_SPEC_PREFIXES),
                    [&](const char* prefix) { return starts_with_nocase(trimmed, prefix); })) {
        rest = trimmed.substr(5);
    } else if (pathlike(trimmed)) {
        rest = trimmed;
    } else {
        return std::nullopt;
    }
    rest = percent_decoded(text::trimmed(rest));
    if (starts_with_nocase(rest, "file://")) {
        rest = text::trimmed(rest.substr(7));
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    if (rest.size() >= 4 && rest[0] == '/' && std::isalpha(static_cast<unsigned char>(rest[1])) &&
        rest[2] == ':' && is_separator(rest[3])) {
        rest.erase(0, 1);
    }
    fs::path path(rest);
    if (path.is_relative()) {
        path = profile / path;
    }
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

std::optional<fs::path> suggest_path_replacement(const fs::path& missing, int max_ancestors,
                                                 int scan_cap) {
    if (auto sibling = sibling_with_other_version(missing, scan_cap)) {
        return sibling;
    }
    return same_tail_elsewhere(missing, max_ancestors, scan_cap);
}

std::string spec_with_replacement(const std::string& spec, const fs::path& target) {
    const std::string trimmed = text::trimmed(spec);
    for (const char* prefix : LOCAL_SPEC_PREFIXES) {
        if (starts_with_nocase(trimmed, prefix)) {
            return trimmed.substr(0, 5) + target.string();
        }
    }
    return target.string();
}

std::vector<std::string> missing_dependency_paths(const fs::path& profile, const Json& manifest) {
    std::vector<std::string> lines;
    for (const Finding& finding : missing_specs(profile, manifest)) {
        std::string line = finding.name + " 指向不存在的路径：" + finding.spec;
        if (finding.suggestion) {
            line += "（疑似应改为 " + finding.suggestion->string() + "）";
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string dependency_spec_hint(const fs::path& profile, const Json& manifest, int limit) {
    const std::vector<std::string> findings = missing_dependency_paths(profile, manifest);
    if (findings.empty()) {
        return {};
    }
    const std::size_t shown =
        std::min(findings.size(), static_cast<std::size_t>(std::max(limit, 0)));
    std::string text = "；依赖路径缺失：";
    for (std::size_t i = 0; i < shown; ++i) {
        text += (i == 0 ? "" : "；") + findings[i];
    }
    if (findings.size() > shown) {
        text += "（另有 " + std::to_string(findings.size() - shown) + " 条同类问题）";
    }
    return text;
}

std::vector<std::string> repair_missing_dependency_paths(const HostProfiles& profiles,
                                                         const fs::path& profile, Json manifest) {
    // Other dependencies are the user's: their guess goes into the failure
    // text, and a rewrite here would re-run their install scripts.
    std::optional<std::pair<std::string, std::string>> plan;
    for (const Finding& finding : missing_specs(profile, manifest)) {
        if (finding.name == KYV_PLUGIN_NAME && finding.suggestion) {
            plan.emplace(finding.spec, spec_with_replacement(finding.spec, *finding.suggestion));
        }
    }
    if (!plan) {
        return {};
    }
    try {
        profiles.backup_manifest(profile);
    } catch (const std::exception& error) {
        log::error(std::string("依赖路径修正前备份失败，放弃修正: ") + error.what());
        return {};
    }
    profiles.prune_backups(profile);
    manifest["dependencies"][KYV_PLUGIN_NAME] = plan->second;
    try {
        profiles.write_manifest(profile, manifest);
    } catch (const std::exception& error) {
        log::error(std::string("依赖路径修正写入失败: ") + error.what());
        return {};
    }
    return {std::string(KYV_PLUGIN_NAME) + ": " + plan->first + " → " + plan->second};
}

}  // namespace pet::agent_link
