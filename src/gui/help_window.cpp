/*
 * Finds the guide in an ordered list of folders and shows it in a single shared window. showGuide
 * looks up the file first, then creates the window or reuses the open one, gives it a parent and a
 * place, and loads the page. Closing deletes the window, which clears the shared QPointer, so a
 * later request builds a new one. A box passed as over owns the window as its parent, so release
 * must run before that box is destroyed, or the help goes with it.
 */
#include "gui/help_window.h"

#include "gui/window_parts.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace pedimora {

namespace {

constexpr const char* kGuideName = "guide.html";

QStringList& extraFolders()
{
    static QStringList folders;
    return folders;
}

QPointer<HelpWindow>& current()
{
    static QPointer<HelpWindow> window;
    return window;
}

}  // namespace

QStringList helpFolders()
{
    const QString program = QCoreApplication::applicationDirPath();
    // Added folders come before the two fixed ones, and the one added last is searched first,
    // because addHelpFolder prepends.
    return extraFolders()
        + QStringList{program + QStringLiteral("/help"), program + QStringLiteral("/../share/pedimora-converter/help")};
}

void addHelpFolder(const QString& folder) { extraFolders().prepend(folder); }

QString guideFile()
{
    for (const QString& folder : helpFolders()) {
        const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(kGuideName)));
        if (file.isFile()) return file.absoluteFilePath();
    }
    return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Pedimora File Converter Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("guide"));
    // Web addresses in the guide go to the browser; its own links stay here.
    browser_->setOpenExternalLinks(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(760, 560);
    auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
}

HelpWindow* HelpWindow::openWindow() { return current(); }

HelpWindow* HelpWindow::showGuide(const QString& anchor, QWidget* over)
{
    const QString file = guideFile();
    if (file.isEmpty()) return nullptr;
    HelpWindow* window = current();
    // Over the window the person is working in, on its screen.
    const QWidget* reference = over ? over : QApplication::activeWindow();
    if (!window) {
        window = new HelpWindow(over);
        current() = window;
        // Only a new window is centred; a reused one is not centred again.
        if (reference) {
            QRect placed(QPoint(), window->size() + frameAllowance());
            placed.moveCenter(reference->frameGeometry().center());
            window->move(placed.topLeft());
        }
    } else if (over && window->parentWidget() != over) {
        // The window flag is passed again because setParent would otherwise embed the help inside
        // over as a plain child.
        window->setParent(over, Qt::Window);
    }
    keepOnScreen(window, reference);
    QUrl url = QUrl::fromLocalFile(file);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    // The comparison includes the fragment, so a different anchor goes through setSource. The same
    // anchor asked for again only scrolls back to it, in case the reader has moved away.
    if (window->browser_->source() != url) window->browser_->setSource(url);
    else if (!anchor.isEmpty()) window->browser_->scrollToAnchor(anchor);
    bringToFront(window);
    return window;
}

void HelpWindow::release(QWidget* over)
{
    HelpWindow* window = current();
    // A window that meanwhile belongs to another parent is left alone.
    if (!window || !over || window->parentWidget() != over) return;
    // Changing the parent hides the widget, so show has to follow.
    window->setParent(nullptr, Qt::Window);
    window->show();
}

}  // namespace pedimora
