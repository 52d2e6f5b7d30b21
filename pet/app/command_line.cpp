#include "pet/app/command_line.h"

#include <algorithm>

#include <QString>

#include "pet/base/text_chars.h"
#include "pet/profiles/slot_identity.h"

namespace pet::app {
namespace {

// Decimal digits written the canonical way, with an optional minus: "-1"
// and "129" are whole numbers out of range, "007", "+3" and "3.0" are not
// slot numbers at all.
bool is_canonical_whole_number(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

ProcessKind route_process_kind(const Arguments& arguments) {
    if (has_option(arguments, "--uninstall-cleanup")) {
        return ProcessKind::UninstallCleanup;
    }
    if (has_option(arguments, "--settings")) {
        return ProcessKind::Settings;
    }
    if (has_option(arguments, "--ocr-worker")) {
        return ProcessKind::OcrWorker;
    }
    return ProcessKind::Pet;
}

bool has_option(const Arguments& arguments, std::string_view option) {
    return std::find(std::next(arguments.begin(), std::min<std::size_t>(1, arguments.size())),
                     arguments.end(), option) != arguments.end();
}

std::optional<std::string> option_value(const Arguments& arguments, std::string_view option) {
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option) {
            if (i + 1 < arguments.size()) {
                return arguments[i + 1];
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

OptionCheck<int> check_slot_option(const Arguments& arguments) {
    if (!has_option(arguments, "--slot")) {
        return {0, {}};
    }
    const auto raw = option_value(arguments, "--slot");
    if (!raw) {
        return {std::nullopt, "缺少 --slot 参数值"};
    }
    const std::string value = text::trimmed(*raw);
    if (const auto slot = parse_slot_text(value)) {
        return {*slot, {}};
    }
    if (is_canonical_whole_number(value)) {
        return {std::nullopt, QString("无效的 --slot 参数 (必须在 %1~%2 范围内): %3")
                                  .arg(SLOT_MIN)
                                  .arg(SLOT_MAX)
                                  .arg(QString::fromStdString(*raw))
                                  .toStdString()};
    }
    return {std::nullopt,
            QString("无效的 --slot 参数: %1").arg(QString::fromStdString(*raw)).toStdString()};
}

OptionCheck<std::string> check_instance_identity(std::string_view raw, std::string_view source) {
    const std::string value = text::trimmed(std::string(raw));
    if (value.empty()) {
        return {std::string(), {}};
    }
    if (const auto identity = ProfileIdentity::parse(value);
        identity && identity->text() == value) {
        return {value, {}};
    }
    return {std::nullopt, QString("无效的 %1 参数 (必须为空或 slot-0~slot-%2): %3")
                              .arg(QString::fromUtf8(source.data(), qsizetype(source.size())))
                              .arg(SLOT_MAX)
                              .arg(QString::fromStdString(value))
                              .toStdString()};
}

OptionCheck<std::string> check_instance_option(const Arguments& arguments) {
    return check_instance_identity(option_value(arguments, "--instance").value_or(""),
                                   "--instance");
}

std::string settings_page_option(const Arguments& arguments) {
    return text::trimmed(option_value(arguments, "--settings-page").value_or(""));
}

}  // namespace pet::app
