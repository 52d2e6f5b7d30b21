// The pictures self-talk may show: the image files directly inside one
// folder.
#pragma once

#include <QString>
#include <QStringList>

namespace pet::bubble {

// ".bmp", ".gif", ".jpg", ".png", ".tif", ".jpeg", ".tiff", ".webp".
const QStringList& self_talk_image_suffixes();
// Sorted paths; empty for a blank, missing or unreadable folder. A leading
// "~" is the user's home.
QStringList list_self_talk_images(const QString& directory);

}  // namespace pet::bubble
