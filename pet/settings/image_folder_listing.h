// What an image folder holds for the preview drawer, read without
// decoding any picture: worker-thread code over plain values.
#pragma once

#include <vector>

#include <QtCore/QSize>
#include <QtCore/QString>

namespace pet::settings {

// More pictures than a person scrolls through in a preview; the drawer
// shows the first ones by path.
inline constexpr int IMAGE_DRAWER_MAX_PICTURES = 500;

struct ListedPicture {
    QString path;
    // As displayed (the orientation tag applied); invalid when unknown.
    QSize size;
};

// The files (not sub-folders) of `directory` with a custom icon suffix,
// sorted by path, whose content the image reader recognises, at most
// `cap` of them. An empty text names no folder; a missing folder or a
// listing error gives an empty list.
std::vector<ListedPicture> list_folder_pictures(const QString& directory,
                                                int cap = IMAGE_DRAWER_MAX_PICTURES);

// Decodes `path` with its orientation applied, scaled down (never up) to
// cover `cover` pixels and to fit 512 x 512. A null image when unreadable.
QImage decode_preview_picture(const QString& path, QSize cover);

// The picture of a preview card, finished off the GUI thread: decoded to
// cover `pixels`, its centre cut to exactly that size, its corners rounded
// by `radius` logical px, tagged with `ratio`. Null when unreadable.
QImage finished_card_picture(const QString& path, QSize pixels, qreal ratio, qreal radius);

}  // namespace pet::settings
