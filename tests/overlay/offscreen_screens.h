// Screens of the offscreen platform changed while the program runs: the
// plugin applies a new configuration (screens added, removed, rescaled)
// through a function it hands out by name. Qt ships no public header for
// the native interface, so its first virtual after QObject's, the lookup by
// name, is declared here.
#pragma once

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>

class QPlatformNativeInterface : public QObject {
  public:
    virtual void* nativeResourceForIntegration(const QByteArray& resource);
};

namespace pet::testing {

class OffscreenScreens {
  public:
    OffscreenScreens() {
        auto* native = qGuiApp->platformNativeInterface();
        if (!native) {
            throw std::runtime_error("no platform native interface");
        }
        native_ = native;
        get_ = reinterpret_cast<Get>(native->nativeResourceForIntegration("configuration"));
        set_ = reinterpret_cast<Set>(native->nativeResourceForIntegration("setConfiguration"));
        if (!get_ || !set_) {
            throw std::runtime_error("the platform cannot change its screens");
        }
    }

    static QJsonObject screen(const QString& name, int x, int width, int height, double dpr) {
        return {{"name", name},         {"x", x},           {"y", 0},
                {"width", width},       {"height", height}, {"logicalDpi", 96},
                {"logicalBaseDpi", 96}, {"dpr", dpr}};
    }
    // Screens keep their identity by position in the list: a shorter list
    // removes the last ones, a longer one adds.
    void apply(const QJsonArray& screens) {
        QJsonObject config = get_(native_);
        config["screens"] = screens;
        set_(config, native_);
    }

  private:
    using Get = QJsonObject (*)(QPlatformNativeInterface*);
    using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
    QPlatformNativeInterface* native_ = nullptr;
    Get get_ = nullptr;
    Set set_ = nullptr;
};

}  // namespace pet::testing
