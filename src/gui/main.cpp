// pedimora-converter: the windows. The splash comes first; the program ends
// when its last window closes or through File, Exit.

#include "gui/app_system.h"
#include "gui/frm_splash.h"
#include "gui/images.h"

#include <QApplication>
#include <QIcon>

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

    pedimora::frmSplash::instance();
    return app.exec();
}
