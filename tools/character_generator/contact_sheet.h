// A labelled grid with one frame of every animation, for reviewing the art.
#pragma once

#include <QString>

namespace chargen {

// `frame_share` picks the frame of each clip (0 first, 0.5 the middle).
QString write_contact_sheet(const QString& png_path, double frame_share);

}  // namespace chargen

#include <QStringList>

namespace chargen {

// Full-size frames of a few animations, `steps` frames each spread over the
// clip: a close look while working on the art.
QString write_preview(const QString& png_path, const QStringList& names, int steps);

}  // namespace chargen
