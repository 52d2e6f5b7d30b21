#include "pet/desktop/memory_trim_service.h"

#include "pet/desktop/memory_trim.h"

namespace pet::desktop {

bool MemoryTrimService::supported() {
    return is_supported();
}

void MemoryTrimService::run(const pet::json::Json& min_size_mb, bool skip_foreground,
                            std::function<void(const QString& text)> on_text) {
    // The thread is left to finish on its own; the menu never waits for it.
    run_in_background(
        [on_text = std::move(on_text)](const TrimReport& report) {
            on_text(QString::fromStdString(report.text()));
        },
        normalize_min_size_mb(min_size_mb), skip_foreground);
}

}  // namespace pet::desktop
