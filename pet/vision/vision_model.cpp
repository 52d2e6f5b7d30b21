#include "pet/vision/vision_model.h"

#include <QString>

namespace pet::vision {

namespace {

std::string trimmed(const std::string& text) {
    return QString::fromStdString(text).trimmed().toStdString();
}

std::string lower(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

std::string resolve_vision_model(const chat::ProviderConfig& provider) {
    if (!provider.vision_same_as_chat) {
        const std::string own = trimmed(provider.vision_model);
        if (!own.empty()) {
            return own;
        }
    }
    // The name keeps its case; only the comparisons ignore it.
    const std::string model = trimmed(provider.model);
    const std::string m = lower(model);
    if (m.find("vision") != std::string::npos) {
        return model;
    }
    constexpr std::string_view flash = "deepseek-v4-flash";
    if (m.size() >= flash.size() && m.compare(m.size() - flash.size(), flash.size(), flash) == 0) {
        return model + "-vision-exp";
    }
    if (m.rfind("deepseek", 0) == 0) {
        return DEFAULT_VISION_MODEL;
    }
    return model;
}

}  // namespace pet::vision
