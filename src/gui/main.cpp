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

#include <cstdio>
#include <cstring>

namespace {

// --help and --version are answered before the application object exists:
// it needs a display, and a terminal without one must still get its answer.
// An exit status when argv asks for either, else -1.
int answerInformationOptions(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "-?") == 0) {
            std::fputs("Usage: pedimora-converter [FILE]\n"
                       "Opens the Pedimora File Converter's window; FILE, when given, is offered as the source.\n"
                       "\n"
                       "Options:\n"
                       "  -h, --help     Displays this help and exits.\n"
                       "  -v, --version  Displays the version and exits.\n"
                       "\n"
                       "Conversions without a window: pedimora-convert --help.\n",
                       stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0) {
            std::printf("pedimora-converter %s\n", qPrintable(pedimora::getVersion()));
            return 0;
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const int status = answerInformationOptions(argc, argv); status >= 0) return status;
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
