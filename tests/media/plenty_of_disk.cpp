#include "tests/media/plenty_of_disk.h"

#include <optional>

#include "pet/media/frameseq_worker.h"

namespace pet::media::testing {
namespace {

namespace fs = std::filesystem;

constexpr long long AMPLE_ROOM_BYTES = 1LL << 50;

class RoomyWorker final : public FrameseqProvisionWorker {
  public:
    using FrameseqProvisionWorker::FrameseqProvisionWorker;

  protected:
    ProvisionReport provision(const ProvisionOptions& options) override {
        return FrameseqProvisionWorker::provision(with_plenty_of_disk(options));
    }
};

}  // namespace

ProvisionOptions with_plenty_of_disk(ProvisionOptions options) {
    if (!options.disk_free)
        options.disk_free = [](const fs::path&) {
            return std::optional<long long>(AMPLE_ROOM_BYTES);
        };
    return options;
}

ProvisionReport provision_with_room(const fs::path& videos_dir, const fs::path& root,
                                    ProvisionOptions options) {
    return provision_once(videos_dir, root, with_plenty_of_disk(std::move(options)));
}

ProvisionSettings with_plenty_of_disk(ProvisionSettings settings) {
    settings.make_worker = [](const fs::path& videos, const fs::path& root, QObject* parent) {
        return new RoomyWorker(videos, root, parent);
    };
    return settings;
}

}  // namespace pet::media::testing
