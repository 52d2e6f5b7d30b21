// Self-talk: at random intervals the pet says a random line from the user's
// list or shows a random picture from a folder. Scheduling, the time-out,
// the text list and the picture pick are shared by every host; the display
// operations are those of a host with one bubble.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "pet/bubble/self_talk_host.h"

namespace pet::bubble {

inline constexpr int SELF_TALK_TEXT_MAX_CHARS = 120;
inline constexpr int DEFAULT_IMAGE_CHANCE = 30;

// The configured lines: trimmed, cut, blanks and repeats skipped; the
// default lines when the value is not a list or nothing is left.
QStringList read_self_talk_texts(const json::Json& value);

void schedule_self_talk(SelfTalkHost& host, bool after_display = false);
void on_self_talk_timeout(SelfTalkHost& host);
bool show_self_talk_text(SelfTalkHost& host, const QString& text);
bool show_random_self_talk(SelfTalkHost& host);
// Percent 0..100, read on every pick; 30 when unreadable.
int self_talk_image_chance(const PetHost& host);

enum class SelfTalkKind { Text, Image };
// Blank lines are ignored; no roll when one pool is empty.
std::optional<std::pair<SelfTalkKind, QString>> pick_self_talk_choice(const QStringList& texts,
                                                                      const QStringList& images,
                                                                      int image_chance,
                                                                      RandomSource& random);

}  // namespace pet::bubble
