// Names shared with the pack installer. A character folder or pack version
// directory that holds the journal has an install that was interrupted and
// not yet cleaned up.
#pragma once

namespace pet::media {

inline constexpr const char* JOURNAL_NAME = ".install-journal.json";

}  // namespace pet::media
