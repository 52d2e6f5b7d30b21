#include "pet/media/session_gate.h"

#include <atomic>
#include <string>

#include "pet/base/logging.h"

namespace pet::media {

namespace {
std::atomic<bool> gate{false};
}

bool session_ending() {
    return gate.load();
}

void set_session_ending(bool armed) {
    if (gate.exchange(armed) == armed) {
        return;
    }
    log::info(std::string("会话结束闸门") + (armed ? "已置位" : "已复位") +
              "：此后不再派生 ffmpeg 子进程（issue #111）");
}

}  // namespace pet::media
