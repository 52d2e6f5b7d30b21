// GoogleTest prints the profile statuses as their words, not as raw bytes.
#pragma once

#include <ostream>

#include "pet/profiles/active_pet_set.h"
#include "pet/profiles/profile_result.h"
#include "pet/profiles/slot0_migration.h"

namespace pet {

inline void PrintTo(ProfileStatus status, std::ostream* out) {
    *out << status_text(status);
}
inline void PrintTo(ActiveSetStatus status, std::ostream* out) {
    *out << status_text(status);
}
inline void PrintTo(Slot0MigrationStatus status, std::ostream* out) {
    *out << status_text(status);
}

}  // namespace pet
