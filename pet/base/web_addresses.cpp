#include "pet/base/web_addresses.h"

#include <QtCore/QUrl>

#include "pet/base/text_chars.h"

namespace pet {

Json web_addresses_defaults() {
    return Json{
        {PROJECT_REPO_FIELD, "https://github.com/kyv-pet/kyv-pet"},
        {PROJECT_DOWNLOAD_FIELD, "https://pan.quark.cn/"},
        {BROWSER_HOME_FIELD, "https://www.bing.com/"},
        {DEEPSEEK_CHAT_FIELD, "https://chat.deepseek.com/"},
    };
}

std::optional<std::string> accepted_web_address(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    const std::string text = pet::text::trimmed(value.get<std::string>());
    const QString qtext = QString::fromStdString(text);
    if (text.empty() || qtext.toUcs4().size() > WEB_ADDRESS_MAX_CHARS) {
        return std::nullopt;
    }
    const QUrl url(qtext, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        return std::nullopt;
    }
    return text;
}

std::string web_address(const Json& group, std::string_view field) {
    const std::string name(field);
    if (group.is_object()) {
        const auto it = group.find(name);
        if (it != group.end()) {
            if (auto accepted = accepted_web_address(*it)) {
                return *accepted;
            }
        }
    }
    const Json defaults = web_addresses_defaults();
    const auto it = defaults.find(name);
    return it == defaults.end() ? std::string() : it->get<std::string>();
}

}  // namespace pet
