#include "pet/chat/request_fields.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QString>

namespace pet::chat {

namespace {

constexpr std::string_view COMPLETIONS_SUFFIX = "/chat/completions";

bool takes_thinking_field(const ProviderConfig& config) {
    return config.thinking != "auto" ||
           QString::fromStdString(config.base_url)
               .toLower()
               .contains(QLatin1String(DEEPSEEK_API_DOMAIN.data(), DEEPSEEK_API_DOMAIN.size()));
}

}  // namespace

std::string normalize_chat_endpoint(std::string_view base_url, std::string_view chat_path) {
    QString base = QString::fromUtf8(base_url.data(), base_url.size()).trimmed();
    while (base.endsWith('/')) {
        base.chop(1);
    }
    QString path = QString::fromUtf8(chat_path.data(), chat_path.size()).trimmed();
    if (path.isEmpty()) {
        path = "/v1/chat/completions";
    }
    if (!path.startsWith('/')) {
        path.prepend('/');
    }
    const QString suffix = QString::fromUtf8(COMPLETIONS_SUFFIX.data(), COMPLETIONS_SUFFIX.size());
    if (base.endsWith(suffix)) {
        return base.toStdString();
    }
    static const QRegularExpression versioned(QStringLiteral("/v[0-9]+$"));
    if (path == "/v1/chat/completions" && versioned.match(base).hasMatch()) {
        return (base + suffix).toStdString();
    }
    return (base + path).toStdString();
}

net::HttpHeaders build_browser_headers(const net::HttpHeaders& extra) {
    net::HttpHeaders headers = {
        {"User-Agent",
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/126.0.0.0 Safari/537.36"},
        {"Accept", "application/json, text/plain, */*"},
        {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"},
        {"Cache-Control", "no-cache"},
        {"Pragma", "no-cache"},
    };
    for (const auto& [name, value] : extra) {
        bool replaced = false;
        for (auto& [known, known_value] : headers) {
            if (known.compare(name, Qt::CaseInsensitive) == 0) {
                known_value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            headers.emplace_back(name, value);
        }
    }
    return headers;
}

Json thinking_payload(const ProviderConfig& config, bool force_disable) {
    Json fields = Json::object();
    if (force_disable) {
        if (takes_thinking_field(config)) {
            fields["thinking"] = {{"type", "disabled"}};
        }
        return fields;
    }
    if (config.thinking == "enabled") {
        fields["thinking"] = {{"type", "enabled"}};
        fields["reasoning_effort"] =
            config.reasoning_effort.empty() ? std::string("high") : config.reasoning_effort;
    } else if (config.thinking == "disabled") {
        fields["thinking"] = {{"type", "disabled"}};
    }
    return fields;
}

}  // namespace pet::chat
