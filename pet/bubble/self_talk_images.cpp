#include "pet/bubble/self_talk_images.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pet::bubble {

const QStringList& self_talk_image_suffixes() {
    static const QStringList suffixes = {QStringLiteral(".bmp"),  QStringLiteral(".gif"),
                                         QStringLiteral(".jpg"),  QStringLiteral(".png"),
                                         QStringLiteral(".tif"),  QStringLiteral(".jpeg"),
                                         QStringLiteral(".tiff"), QStringLiteral(".webp")};
    return suffixes;
}

QStringList list_self_talk_images(const QString& directory) {
    QString path = directory.trimmed();
    if (path.isEmpty()) {
        return {};
    }
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) {
        path = QDir::homePath() + path.mid(1);
    }
    const QFileInfo folder(path);
    if (!folder.isDir()) {
        return {};
    }
    QStringList images;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName().toLower();
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && self_talk_image_suffixes().contains(name.mid(dot))) {
            images.append(entry.filePath());
        }
    }
    std::sort(images.begin(), images.end());
    return images;
}

}  // namespace pet::bubble
