// Gives the allocator's free memory back to the system.
//
// glibc keeps what is freed inside its heaps, and shrinks a thread's heap
// only from its top: blocks allocated on one thread and freed on another,
// in no particular order, stay resident long after their last use.
#pragma once

namespace pet::platform {

// Returns the whole free pages of every heap of the process to the system;
// false where the allocator offers no such call (nothing is done there).
// It walks every heap under its lock, so callers do it seldom and off the
// GUI thread.
bool return_free_heap();

}  // namespace pet::platform
