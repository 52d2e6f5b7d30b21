// Conversion tests run on machines whose disks may be nearly full, where a
// run rightly defers every clip. These helpers tell the run that the disk
// has room, so that what a test checks does not hang on the machine; a test
// of the headroom itself sets its own figure.
#pragma once

#include <filesystem>

#include "pet/media/frameseq_round.h"
#include "pet/media/frameseq_run.h"

namespace pet::media::testing {

// `options` with a disk of ample room, unless they name a free space.
ProvisionOptions with_plenty_of_disk(ProvisionOptions options);

// provision_once on a disk of ample room.
ProvisionReport provision_with_room(const std::filesystem::path& videos_dir,
                                    const std::filesystem::path& root,
                                    ProvisionOptions options = {});

// `settings` whose rounds run the product's worker on a disk of ample room.
ProvisionSettings with_plenty_of_disk(ProvisionSettings settings);

}  // namespace pet::media::testing
