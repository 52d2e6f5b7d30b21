// The files that ship beside the clips: manifest.json, move_strides.json
// and text_clips.json.
#pragma once

#include <QRect>
#include <QString>

namespace chargen {

// Smallest rectangle holding the opaque part of every idle frame, with its
// bottom on the feet line.
QRect measure_body_box();

// Writes the three sidecars into `character_dir` (the folder holding
// "videos"). Returns an empty text on success.
QString write_sidecars(const QString& character_dir, const QRect& body_box);

}  // namespace chargen
