// Pipes rendered frames into ffmpeg, which writes a VP9 WebM with alpha.
#pragma once

#include <QString>

#include "animation.h"

namespace chargen {

struct EncodeOptions {
    QString ffmpeg = QStringLiteral("ffmpeg");
    int crf = 36;
};

// Renders every frame of `spec` and encodes it to `out_path`. Returns an
// empty text on success, else what went wrong.
QString encode_animation(const AnimationSpec& spec, const QString& out_path,
                         const EncodeOptions& options);

}  // namespace chargen
