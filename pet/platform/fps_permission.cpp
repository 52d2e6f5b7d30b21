#include "pet/platform/fps_permission.h"

namespace pet::platform {

namespace {

class UnsupportedFpsPermission final : public FpsPermission {
  public:
    bool is_supported() const override { return false; }
    std::string query_status() const override { return "unsupported"; }
    GrantResult grant() override { return {"unsupported", "仅 Windows 需要此授权"}; }
};

}  // namespace

std::shared_ptr<FpsPermission> fps_permission() {
    // Never destroyed: a worker may still hold it while the process ends.
    static auto* const backend =
        new std::shared_ptr<FpsPermission>(std::make_shared<UnsupportedFpsPermission>());
    return *backend;
}

}  // namespace pet::platform
