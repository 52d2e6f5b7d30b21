// A control that knows the width it needs on one line with its row's
// text; an inline settings row asks it before it decides to stack.
#pragma once

namespace pet::settings {

class InlineWidthHint {
  public:
    virtual ~InlineWidthHint() = default;
    virtual int preferred_inline_width() const = 0;
};

}  // namespace pet::settings
