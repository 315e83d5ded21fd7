#pragma once
// The user guide on this machine: found beside the program (help/, as the
// build leaves it) or where it is installed (share/pedimora-converter/help),
// shown in one help window of its own.

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

namespace pedimora {

// The guide's file, or empty text when it is not on this machine.
QString guideFile();
// The folders searched, in order.
QStringList helpFolders();
// Puts folder first in the search (for tests and for running uninstalled).
void addHelpFolder(const QString& folder);

// It opens over the window the person works in, on that window's screen
// and no larger than it; Escape closes it.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The one help window, shown at anchor (the start when empty); null
    // when the guide is not on this machine. When over is a modal box that
    // waits for an answer, the window belongs to it for the time being, so
    // that it can be read before answering.
    static HelpWindow* showGuide(const QString& anchor = QString(), QWidget* over = nullptr);
    // The open help window, or null.
    static HelpWindow* openWindow();
    // After the box that the window belonged to has closed: the window
    // stays open on its own.
    static void release(QWidget* over);

    QTextBrowser* browser() const { return browser_; }

private:
    explicit HelpWindow(QWidget* parent);
    QTextBrowser* browser_;
};

}  // namespace pedimora
