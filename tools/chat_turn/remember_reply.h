// A remember command typed to the headless front-end is answered as the
// chat windows answer it: stored in the character's memory, never sent to
// the model.
#pragma once

#include <filesystem>
#include <string>

#include "pet/chat/remember_command.h"

// Stores a non-empty body with the source "manual" and gives the window's
// answer: remembered, already known, the file was busy, or what to write.
std::string answer_remember_command(const pet::chat::RememberCommand& command,
                                    const std::filesystem::path& memory_file);
