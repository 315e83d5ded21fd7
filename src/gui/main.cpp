// pedimora-converter: the windows. The splash comes first; the program ends
// when its last window closes or through File, Exit.

#include "gui/app_system.h"
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "gui/images.h"

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <QUrl>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pedimora-converter"));
    QApplication::setOrganizationName(QStringLiteral("Pedimora"));
    QApplication::setApplicationVersion(pedimora::getVersion());
    QApplication::setDesktopFileName(QStringLiteral("pedimora-converter"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("pedimora-converter"), QIcon(pedimora::appImage(QStringLiteral("pedimora.png")))));
    QApplication::setQuitOnLastWindowClosed(true);

    // A file to open (the desktop entry's %f) fills Source once the main
    // window opens.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        const QUrl url(arguments.at(1));
        pedimora::MainWindow::setStartFile(url.isLocalFile() ? url.toLocalFile() : arguments.at(1));
    }
    pedimora::SplashWindow::instance();
    return app.exec();
}
