#include "pet/settings/fps_mode_select.h"

namespace pet::settings {

namespace {
constexpr int KIT_SELECT_WIDTH = 132;
}

FpsModeSelect::FpsModeSelect(QWidget* parent) : ModernSelect(parent, KIT_SELECT_WIDTH) {
    setMinimumWidth(KIT_SELECT_WIDTH);
    setMaximumWidth(QWIDGETSIZE_MAX);
}

QSize FpsModeSelect::sizeHint() const {
    // The height is fixed by the kit.
    return {suggestedWidth(), minimumHeight()};
}

}  // namespace pet::settings
