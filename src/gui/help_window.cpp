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

QString guideAnchorFor(const QString& text, const QString& title)
{
    // The messages that send the person to the guide, by their fixed texts.
    struct Entry {
        const char* start;  // the text begins with it
        const char* title;  // or the title is it
        const char* anchor;
    };
    static const Entry entries[] = {
        {"The program cannot determine which column contains the animal name", nullptr, "error-no-name-column"},
        {nullptr, "Before you begin!", "error-before-you-begin"},
        {"Cannot open database.", nullptr, "error-cannot-open-database"},
        {"The ODBC driver \"", nullptr, "access-driver-linux"},
        {"No ODBC driver named", nullptr, "access-driver"},
    };
    for (const Entry& e : entries) {
        if (e.start && text.startsWith(QString::fromUtf8(e.start))) return QString::fromLatin1(e.anchor);
        if (e.title && title == QString::fromUtf8(e.title)) return QString::fromLatin1(e.anchor);
    }
    if (text.contains(QLatin1String("See Help"), Qt::CaseInsensitive)) return QStringLiteral("errors");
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
        if (reference) {
            QRect placed(QPoint(), window->size() + frameAllowance());
            placed.moveCenter(reference->frameGeometry().center());
            window->move(placed.topLeft());
        }
    } else if (over && window->parentWidget() != over) {
        window->setParent(over, Qt::Window);
    }
    keepOnScreen(window, reference);
    QUrl url = QUrl::fromLocalFile(file);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    if (window->browser_->source() != url) window->browser_->setSource(url);
    else if (!anchor.isEmpty()) window->browser_->scrollToAnchor(anchor);
    bringToFront(window);
    return window;
}

void HelpWindow::release(QWidget* over)
{
    HelpWindow* window = current();
    if (!window || !over || window->parentWidget() != over) return;
    window->setParent(nullptr, Qt::Window);
    window->show();
}

}  // namespace pedimora
