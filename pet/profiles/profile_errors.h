// Errors of the slot profile store. They signal programming errors only
// (a slot outside the range, a values argument that is not a map, key sets
// that drifted from the key table, no free slot left); disk and lock trouble
// is reported through ProfileResult and never raised.
#pragma once

#include <stdexcept>
#include <string>

namespace pet {

class ProfileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A slot number that is not an integer 0..128. It is the store's
// invalid-argument error.
class SlotRangeError : public ProfileError {
  public:
    using ProfileError::ProfileError;
};

// Every slot 0..max_slot is active: allocation has nowhere to go.
class CapacityFullError : public ProfileError {
  public:
    explicit CapacityFullError(int max_slot);
};

}  // namespace pet
