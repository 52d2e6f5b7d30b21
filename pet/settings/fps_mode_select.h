// The select of which program the game frame rate follows. Unlike the
// kit's selects it has no fixed width: it grows with its longest item, so
// a larger font never cuts its text, and its row stacks in a narrow window
// instead.
#pragma once

#include "pet/settings/inline_width.h"
#include "pet/settings/modern_select.h"

namespace pet::settings {

class FpsModeSelect : public ModernSelect, public InlineWidthHint {
    Q_OBJECT
  public:
    explicit FpsModeSelect(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    int preferred_inline_width() const override { return suggestedWidth(); }
};

}  // namespace pet::settings
