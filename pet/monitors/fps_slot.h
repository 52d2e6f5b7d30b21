// The island's frame-rate slot. Frame rates are traced from the graphics
// driver's present events, which only Windows offers; on this platform the
// slot never attaches and names the reason, so the island gives the
// segment no place.
#pragma once

#include <string>

#include "pet/island/metric_sources.h"

namespace pet::monitors {

inline constexpr const char* PLATFORM_UNSUPPORTED_REASON =
    "游戏帧率只在 Windows 上可用：数据源是 ETW 上的显卡 Present 事件";

class FpsSlot final : public island::FrameRateSlot {
  public:
    void sync(bool enabled, bool visible, const std::string& mode,
              const std::string& process) override;
    void pause() override {}
    void release() override {}
    island::FpsPollResult poll() override { return {}; }
    std::string unavailable_reason() const override { return PLATFORM_UNSUPPORTED_REASON; }
    std::string reason() const override { return {}; }
    island::InfoSeg segment() const override;
};

}  // namespace pet::monitors
