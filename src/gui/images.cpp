/*
 * Looks up pictures by file name in an ordered list of folders and keeps each result in a cache
 * for the life of the program. A failed search is cached too, as a null pixmap, so addImageFolder
 * has no effect on names already asked for.
 */
#include "gui/images.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>

namespace pedimora {

namespace {
QStringList& extraFolders()
{
    static QStringList folders;
    return folders;
}
}  // namespace

QStringList imageFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    return extraFolders() + QStringList{program, program + QStringLiteral("/images"),
                                        program + QStringLiteral("/../share/pedimora-converter/images")};
}

void addImageFolder(const QString& folder) { extraFolders().prepend(folder); }

QPixmap appImage(const QString& fileName)
{
    static QHash<QString, QPixmap> cache;
    const auto found = cache.constFind(fileName);
    if (found != cache.constEnd()) return *found;

    const qreal ratio = qApp ? qGuiApp->devicePixelRatio() : 1.0;
    const QFileInfo name(fileName);
    const QString doubled = name.completeBaseName() + QStringLiteral("@2x.") + name.suffix();
    QPixmap pixmap;
    for (const QString& folder : imageFolders()) {
        const QDir dir(folder);
        // Folder order outranks resolution: a plain picture in an earlier folder wins over a
        // doubled one further on.
        if (ratio > 1.0 && pixmap.load(dir.filePath(doubled))) {
            // A 64 by 64 file then takes up 32 by 32 in layouts.
            pixmap.setDevicePixelRatio(2.0);
            break;
        }
        if (pixmap.load(dir.filePath(fileName))) break;
    }
    cache.insert(fileName, pixmap);
    return pixmap;
}

}  // namespace pedimora
