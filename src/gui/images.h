#pragma once
// The pictures of the windows. They are delivered beside the program (or,
// once installed, in share/pedimora-converter/images), each loaded on first
// use and then shared.

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace pedimora {

// The picture of fileName ("csv.png", "about_16.gif", ...); a null pixmap
// when it cannot be found. A "name@2x.png" beside it is taken on
// high-density screens.
QPixmap appImage(const QString& fileName);
// The folders searched, in order.
QStringList imageFolders();
// Puts folder first in the search (for tests and for running uninstalled).
void addImageFolder(const QString& folder);

}  // namespace pedimora
