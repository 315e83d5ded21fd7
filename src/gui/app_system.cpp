/*
 * Sets the text size of a window's controls, makes room for the larger text, and holds separate
 * helpers for paths, the online help and starting other programs. setFontSize should run before
 * fitControlsToText, which measures with the fonts then in force. Fitting works on fixed
 * positions: a control that grows pushes its neighbours, then its parent grows by the same rules,
 * up to the window. For the help, helpAddress checks the setting, helpPageText makes a page that
 * redirects there, and writeHelpPage saves it.
 */
#include "gui/app_system.h"

#include "stores/output_file.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

namespace pedimora {

int targetFontSize() { return 11; }

namespace {

// The window's own controls, in creation order: those of dialogs and
// message boxes that are its children belong to those windows.
QList<QWidget*> controlsOf(QWidget* window)
{
    QList<QWidget*> controls;
    // The search goes through all levels and so also returns controls of child windows, which the
    // filter below drops.
    const auto children = window->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (w->window() == window) controls << w;
    return controls;
}

// This list serves both setFontSize and fitControlsToText; a kind of control not named here is
// neither resized nor fitted.
bool takesTextSize(QWidget* w)
{
    return qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QRadioButton*>(w)
        || qobject_cast<QGroupBox*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w)
        || qobject_cast<QPushButton*>(w) || qobject_cast<QListView*>(w) || qobject_cast<QTabWidget*>(w)
        || qobject_cast<QToolButton*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

// The parts of composite controls (a combo box's line edit, a tab bar) are
// sized with their control.
bool isPartOfControl(QWidget* w)
{
    // The climb stops at the window itself. Whatever sits on a tab page also counts as part of the
    // tab widget.
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QComboBox*>(p) || qobject_cast<QTabWidget*>(p) || qobject_cast<QAbstractScrollArea*>(p))
            return true;
    return false;
}

// 0 means no demand: the caller acts when the result exceeds the present width, so such a control
// is left alone.
int neededWidth(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull()) return 0;
        return label->minimumSizeHint().width();
    }
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) return w->sizeHint().width();
    // The "&" marks the shortcut letter and takes no room, so "&Close" is measured as "Close"; 16
    // pixels are added for the frame.
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->fontMetrics().horizontalAdvance(button->text().remove(QLatin1Char('&'))) + 16;
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        QFont f = box->font();
        return QFontMetrics(f).horizontalAdvance(box->title()) + 24;
    }
    return 0;
}

// The height of a wrapped label depends on its present width, so the width must be settled before
// this is called.
int neededHeight(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull()) return 0;
        if (label->wordWrap()) return label->heightForWidth(label->width());
        return label->fontMetrics().height();
    }
    if (qobject_cast<QLineEdit*>(w)) return w->minimumSizeHint().height();
    if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) return w->fontMetrics().height();
    if (qobject_cast<QPushButton*>(w)) return w->fontMetrics().height() + 4;
    return 0;
}

// Declared early because heighten and growHeight call each other on the way up to the window.
void growHeight(QWidget* w, int by);

int childrenBottom(QWidget* parent)
{
    int bottom = 0;
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        // QRect's bottom is the last row inside the rectangle, hence the + 1. Without child
        // controls the result is 0.
        if (c && !c->isWindow()) bottom = qMax(bottom, c->geometry().bottom() + 1);
    }
    return bottom;
}

// Makes parent taller by `by`, keeping the margin under its controls: a
// window, the central widget of a main window (through its window), or a
// control inside one.
void heighten(QWidget* parent, int by)
{
    // Growth of zero or less ends the climb, so callers may pass a plain difference.
    if (by <= 0) return;
    if (parent->isWindow()) {
        parent->resize(parent->width(), parent->height() + by);
    } else if (parent->parentWidget() && parent->parentWidget()->isWindow()
               && parent->parentWidget()->layout()) {
        QWidget* window = parent->parentWidget();
        window->resize(window->width(), window->height() + by);
        // Applies the layout now, so the central widget has its new size when the next control is
        // measured.
        window->layout()->activate();
    } else {
        growHeight(parent, by);
    }
}

// Grows w downwards and moves what lies below it in the same parent down
// with it.
void growHeight(QWidget* w, int by)
{
    // Taken before the resize, since siblings are compared with where w used to end.
    const int oldBottom = w->geometry().bottom() + 1;
    QWidget* parent = w->parentWidget();
    // The parent grows by what its content gained, not by `by`. If w ends at 40 beside a control
    // ending at 60, growing w by 10 leaves the content at 60 and the parent as it was.
    const int contentBefore = parent ? childrenBottom(parent) : 0;
    w->resize(w->width(), w->height() + by);
    if (!parent) return;
    for (QObject* o : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling == w || sibling->isWindow()) continue;
        // The one pixel of tolerance also moves a sibling that overlaps the old edge by a single
        // row.
        if (sibling->y() >= oldBottom - 1) sibling->move(sibling->x(), sibling->y() + by);
    }
    heighten(parent, childrenBottom(parent) - contentBefore);
}

void widen(QWidget* container, int by);

// Grows w to the right and moves what lies beside it (at the same height,
// in the same parent) right with it; the window widens when it must.
void growWidth(QWidget* w, int by)
{
    const int oldRight = w->geometry().right() + 1;
    w->resize(w->width() + by, w->height());
    QWidget* parent = w->parentWidget();
    if (!parent) return;
    int right = 0;
    for (QObject* o : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(o);
        if (!sibling || sibling->isWindow()) continue;
        // The vertical ranges must overlap; sharing just w's last or first row at the edge does
        // not count.
        const bool beside = sibling->y() < w->geometry().bottom() && sibling->geometry().bottom() > w->y();
        if (sibling != w && beside && sibling->x() >= oldRight - 1) sibling->move(sibling->x() + by, sibling->y());
        // Controls placed beyond the parent's right edge are left out, or they would stretch it. w
        // itself is included.
        if (sibling->x() < parent->width()) right = qMax(right, sibling->geometry().right() + 1);
    }
    // Keeps 10 pixels free at the right: content ending at 395 in a parent 400 wide widens it by
    // 5. A negative value does nothing.
    widen(parent, right + 10 - parent->width());
}

// Widens a container by `by`: a window, the central widget of a main window
// (through its window), or a control inside one.
void widen(QWidget* container, int by)
{
    if (by <= 0) return;
    if (container->isWindow()) {
        container->resize(container->width() + by, container->height());
    } else if (container->parentWidget() && container->parentWidget()->isWindow()
               && container->parentWidget()->layout()) {
        QWidget* window = container->parentWidget();
        window->resize(window->width() + by, window->height());
        window->layout()->activate();
    } else {
        growWidth(container, by);
    }
}

}  // namespace

void setFontSize(QWidget* window)
{
    if (!window) return;
    const QList<QWidget*> controls = controlsOf(window);
    for (QWidget* w : controls) {
        if (!takesTextSize(w) || isPartOfControl(w)) continue;
        // Changing a copy of the control's own font keeps its family, weight and style.
        QFont f = w->font();
        f.setPointSize(targetFontSize());
        w->setFont(f);
    }
}

void fitControlsToText(QWidget* window)
{
    if (!window) return;
    const QList<QWidget*> controls = controlsOf(window);
    for (QWidget* w : controls) {
        if (!takesTextSize(w) || isPartOfControl(w)) continue;
        const int width = neededWidth(w);
        if (width > w->width()) {
            // Grow to the right up to the parent's edge. Beyond it a label
            // wraps onto more lines, and any other control widens its
            // parent, which moves what lies beside it.
            QWidget* p = w->parentWidget();
            const int margin = qobject_cast<QGroupBox*>(p) ? 6 : 10;
            // room is never less than the present width, so nothing shrinks. In a parent 300 wide,
            // a control at x 200 and 60 wide has max(60, 300 - 10 - 200) = 90. If it needs 120, a
            // label becomes 90 wide and wraps, while a check box widens the parent by 30 and gets
            // 120.
            const int room = p ? qMax(w->width(), p->width() - margin - w->x()) : width;
            if (width > room && !qobject_cast<QLabel*>(w)) {
                // p is not null here: without a parent, room equals width and this branch is not
                // taken.
                widen(p, width - room);
                w->resize(width, w->height());
            } else {
                w->resize(qMin(width, room), w->height());
                if (auto* label = qobject_cast<QLabel*>(w); label && width > room) label->setWordWrap(true);
            }
        }
        // Measured after the width step, so a label that has just been set to wrap gets the height
        // of all its lines.
        const int height = neededHeight(w);
        if (height > w->height()) growHeight(w, height - w->height());
    }
}

QString expandHomeFolder(const QString& path)
{
    // Accepts "~" alone or followed by a separator; "~name/x" stays as it is. Where the native
    // separator is not "/", that one works too.
    const bool home = path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))
        || (QDir::separator() != QLatin1Char('/') && path.startsWith(QStringLiteral("~") + QDir::separator()));
    if (!home) return path;
    return QDir::toNativeSeparators(QDir::homePath()) + path.mid(1);
}

QString databaseFilesFilter() { return QStringLiteral("Database Files (*.cax *.rsd)"); }
QString csvFilesFilter() { return QStringLiteral("Spreadsheets (*.csv *.txt *.xlsx *.ods *.xls)"); }
QString cavFilesFilter() { return QStringLiteral("Old Pedimora Database (*.cav)"); }

bool matewellInstalled()
{
    // Judged by a database file in the user's documents folder, not by looking for the program.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo::exists(documents + QStringLiteral("/matewell/database.sdf"));
}

QUrl helpAddress(const QString& vendorWebSite, QString* refusal)
{
    const QString setting = vendorWebSite.trimmed();
    const bool whole = setting.contains(QLatin1String("://"));
    const QUrl url(whole ? setting : QStringLiteral("http://") + setting + QStringLiteral("/converter_help.htm"),
                   QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // Other schemes, a missing host, and an address that carries a user name or password are
    // refused. refusal is written in that case alone and must point to a string.
    const bool web = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && url.userInfo().isEmpty();
    if (web) return url;
    *refusal = QStringLiteral("The online help was not opened: the setting vendorWebSite holds \"%1\", which is "
                              "neither a host name nor an address that starts with http:// or https://.")
                   .arg(setting);
    return {};
}

QString helpPageText(const QUrl& address)
{
    // The attribute is quoted with apostrophes, which toHtmlEscaped leaves.
    const QString target = QString::fromLatin1(address.toEncoded())
                                .toHtmlEscaped()
                                .replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return QStringLiteral("<head>") + QStringLiteral("<meta http-equiv= 'refresh' content='0; URL=") + target
        + QStringLiteral("'>") + QStringLiteral("</head>");
}

QString writeHelpPage(const QString& folder, const QString& text, QString* error)
{
    OutputFile page(QDir(folder).absoluteFilePath(QString::fromLatin1(kHelpPageName)));
    // Returns the path of the written page; on failure the result is empty and the reason is in
    // *error.
    if (page.writeWhole(text.toUtf8())) return page.destination();
    *error = page.error().detail;
    return {};
}

// Lists paths without checking that they exist, those beside this program first: two on Windows,
// four elsewhere.
QStringList pedimoraCandidates(const QString& programFolder, const QString& applicationsFolder)
{
    QStringList candidates;
    const QDir beside(programFolder), apps(QDir(applicationsFolder).filePath(QStringLiteral("pedimora")));
    candidates << beside.filePath(QStringLiteral("pedimora.exe"));
#ifndef Q_OS_WIN
    candidates << beside.filePath(QStringLiteral("pedimora"));
#endif
    candidates << apps.filePath(QStringLiteral("pedimora.exe"));
#ifndef Q_OS_WIN
    candidates << apps.filePath(QStringLiteral("pedimora"));
#endif
    // QDir joins with "/", so the conversion to native separators comes last.
    for (QString& c : candidates) c = QDir::toNativeSeparators(c);
    return candidates;
}

QString applicationsFolder()
{
#if defined(Q_OS_WIN)
    const QString programFiles = qEnvironmentVariable("ProgramFiles");
    return programFiles.isEmpty() ? QStringLiteral("C:/Program Files") : programFiles;
#elif defined(Q_OS_MACOS)
    return QStringLiteral("/Applications");
#else
    // Programs that do not come from the distribution live under /opt.
    return QStringLiteral("/opt");
#endif
}

bool launchFile(const QString& path)
{
    const QFileInfo info(path);
    // A missing file or a folder gives false before anything is started.
    if (!info.isFile()) return false;
    // An executable is started directly, with its own folder as working directory. Files ending in
    // .exe go to the desktop's handler instead, as do documents.
    if (info.isExecutable() && !path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return QProcess::startDetached(info.absoluteFilePath(), {}, info.absolutePath());
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

}  // namespace pedimora
