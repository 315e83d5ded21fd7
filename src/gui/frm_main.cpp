/*
 * Runs the converter's main window: two groups of format choices, a path field, Browse and
 * Convert, and the menus. Clicking a format stores its short name in fromFileType_ or toFileType_,
 * moves the matching pictures and clears the path, so both formats come before the file.
 * cmdConvert_Action() then passes the names and the path to decideConversion(), fills state_ and
 * hands it to runConverter(). Between ui_'s beginRun() and endRun(), closing, dropping a file and
 * a second Convert are refused. The destination labels show state_.destinationPath afterwards,
 * unless an incomplete file was deleted.
 */
#include "gui/frm_main.h"

#include "gui/app_system.h"
#include "dispatch/dispatch.h"
#include "gui/frm_splash.h"
#include "gui/frm_wait.h"
#include "gui/images.h"
#include "gui/picture_area.h"
#include "gui/window_interaction.h"
#include "stores/app_settings.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QUrl>

namespace pedimora {

namespace {

constexpr int kPictureTop = 139;

QPointer<frmMain>& current()
{
    // A QPointer turns null by itself when the window is destroyed, so instance() never meets a
    // dangling pointer.
    static QPointer<frmMain> window;
    return window;
}

// Controls are placed in window coordinates, also inside a group box.
void place(QWidget* w, int left, int top, int width, int height)
{
    // A child's geometry counts from its parent's corner, so the box's position is taken off: an
    // option given at 26, 37 in the box at 10, 14 gets 16, 23. The box must therefore be placed
    // before its options, and moving it later takes them along.
    QPoint origin;
    if (auto* box = qobject_cast<QGroupBox*>(w->parentWidget())) origin = box->pos();
    w->setGeometry(left - origin.x(), top - origin.y(), width, height);
}

QString fileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& folder)
{
    // Empty text means that the person cancelled; callers need no other test. The path is given
    // with the system's own separators, backslashes on Windows.
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

}  // namespace

frmMain* frmMain::instance()
{
    frmMain* window = current();
    // A closed window is on its way out (it deletes itself).
    if (!window || !window->isVisible()) {
        // The window has no parent and is not deleted here: WA_DeleteOnClose ends it after an
        // accepted close. current() then points to the new one, while an older one that is closing
        // still goes its own way.
        window = new frmMain;
        window->setAttribute(Qt::WA_DeleteOnClose);
        current() = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

frmMain::frmMain(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::WindowMinimizeButtonHint),
      programFolder_(QCoreApplication::applicationDirPath()),
      applicationsFolder_(pedimora::applicationsFolder())
{
    setWindowTitle(QStringLiteral("Pedimora File Converter"));
    setMinimumSize(64, 64);
    setAcceptDrops(true);
    ui_ = new WindowInteraction(this);
    // The labels are cleared only when cancelConversion() returns true; it is given state_ with
    // the paths that the last run left there.
    connect(ui_, &WindowInteraction::cancelledWhileIdle, this, [this] {
        if (cancelConversion(state_, *ui_)) resetDestinationLabels();
    });
    buildControls();
    AddMenuHandlers();
    // The menus have to be there by now, as the menu bar's height depends on them. It is added to
    // the 250 of the content: a bar of 22 gives a window 272 high.
    resize(594, 250 + menuBar()->sizeHint().height());
}

frmMain::~frmMain() = default;

void frmMain::buildControls()
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    QPalette background = content_->palette();
    background.setColor(QPalette::Window, QColor(0xDB, 0xE7, 0xF2));
    content_->setPalette(background);
    content_->setAutoFillBackground(true);
    setCentralWidget(content_);

    auto boldBox = [this](const QString& title, int left) {
        auto* box = new QGroupBox(title, content_);
        QFont f = box->font();
        f.setPointSize(11);
        f.setBold(true);
        box->setFont(f);
        place(box, left, 14, 279, 119);
        return box;
    };
    auto option = [](QGroupBox* box, const QString& name, const QString& text, int left, int top, int width,
                     int height) {
        auto* o = new QRadioButton(text, box);
        o->setObjectName(name);
        // The box's bold font passes on to its children, so each option switches bold off again.
        // Options exclude one another only within one parent, which is why "From" and "To" can
        // each keep a choice.
        QFont f = o->font();
        f.setPointSize(11);
        f.setBold(false);
        o->setFont(f);
        place(o, left, top, width, height);
        return o;
    };

    fmeOptions_ = boldBox(QStringLiteral("From"), 10);
    fmeOptions_->setObjectName(QStringLiteral("fmeOptions"));
    optFromCsv_ = option(fmeOptions_, QStringLiteral("optFromCsv"), QStringLiteral("CSV (Comma Seperated Values)"), 26, 37, 242, 20);
    optFromRsd_ = option(fmeOptions_, QStringLiteral("optFromRsd"), QStringLiteral("New Pedimora (Multi-platform)"), 26, 63, 242, 20);
    optFromCav_ = option(fmeOptions_, QStringLiteral("optFromCav"), QStringLiteral("Old Pedimora Database (.cav)"), 26, 86, 242, 26);

    fmeOptions1_ = boldBox(QStringLiteral("To"), 301);
    fmeOptions1_->setObjectName(QStringLiteral("fmeOptions1"));
    optToRsd_ = option(fmeOptions1_, QStringLiteral("optToRsd"), QStringLiteral("New Pedimora (Multi-platform)"), 314, 37, 253, 20);
    optToCav_ = option(fmeOptions1_, QStringLiteral("optToCav"), QStringLiteral("Old Pedimora Database (.cav)"), 314, 63, 213, 20);
    optToCsv_ = option(fmeOptions1_, QStringLiteral("optToCsv"), QStringLiteral("CSV (Comma Seperated Values)"), 314, 92, 253, 20);

    auto picture = [this](const QString& name, const char* file, int left) {
        auto* p = new PictureArea(appImage(QString::fromLatin1(file)), content_);
        p->setObjectName(name);
        place(p, left, kPictureTop, 32, 32);
        return p;
    };
    cvArrow_ = picture(QStringLiteral("cvArrow"), "arrow.png", 280);
    // The platform pictures wait out of sight, right of the visible width.
    int left = 621;
    cvFromLinux_ = picture(QStringLiteral("cvFromLinux"), "linux.png", left);
    // left grows before each use, so the pictures wait at 621, 660, 699 and on to 972, each 39
    // from the last and beyond the 594 the window starts with.
    cvFromWindows_ = picture(QStringLiteral("cvFromWindows"), "windows.png", left += 39);
    cvFromMac_ = picture(QStringLiteral("cvFromMac"), "mac.png", left += 39);
    cvFromCSV_ = picture(QStringLiteral("cvFromCSV"), "csv.png", left += 39);
    cvToLinux_ = picture(QStringLiteral("cvToLinux"), "linux.png", left += 39);
    cvToWindows_ = picture(QStringLiteral("cvToWindows"), "windows.png", left += 39);
    cvToMac_ = picture(QStringLiteral("cvToMac"), "mac.png", left += 39);
    cvToCSV_ = picture(QStringLiteral("cvToCSV"), "csv.png", left += 39);
    cvFromCav_ = picture(QStringLiteral("cvFromCav"), "pedimora.png", left += 39);
    cvToCav_ = picture(QStringLiteral("cvToCav"), "pedimora.png", left += 39);

    auto label = [this](const QString& name, const QString& text, int left, int top, int width, int height) {
        auto* l = new QLabel(text, content_);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        place(l, left, top, width, height);
        return l;
    };
    lblSource_ = label(QStringLiteral("lblSource"), QStringLiteral("Source:"), 10, 164, 69, 18);

    txtFilePath_ = new QLineEdit(content_);
    txtFilePath_->setObjectName(QStringLiteral("txtFilePath"));
    place(txtFilePath_, 10, 183, 485, 20);
    txtFilePath_->setFocusPolicy(Qt::ClickFocus);
    // A file dropped on the field lands in the window's drop handler, which
    // puts its path there (instead of the field inserting a URL).
    txtFilePath_->setAcceptDrops(false);
    QPalette navy = txtFilePath_->palette();
    navy.setColor(QPalette::Base, Qt::white);
    navy.setColor(QPalette::Text, QColor(0x00, 0x00, 0x80));
    // The label for the destination uses this palette too; a label draws with WindowText where the
    // field uses Text, so both are set.
    navy.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));
    txtFilePath_->setPalette(navy);
    QFont small = txtFilePath_->font();
    small.setPointSize(10);
    txtFilePath_->setFont(small);

    cmdBrowse_ = new QPushButton(QStringLiteral("Browse"), content_);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));
    place(cmdBrowse_, 503, 180, 80, 22);

    lblDestination_ = label(QStringLiteral("lblDestination"), QStringLiteral("New File:"), 10, 208, 69, 18);
    lblDestination_->hide();

    cmdConvert_ = new QPushButton(QStringLiteral("Convert"), content_);
    cmdConvert_->setObjectName(QStringLiteral("cmdConvert"));
    place(cmdConvert_, 503, 208, 80, 22);

    lblDestinationFilePath_ = label(QStringLiteral("lblDestinationFilePath"), QString(), 15, 226, 476, 16);
    lblDestinationFilePath_->setPalette(navy);
    lblDestinationFilePath_->setFont(small);

    // Tab order as the controls were made.
    setTabOrder(cmdBrowse_, optFromCsv_);

    // The clicked signal follows a click, not setChecked(), so checking an option in code leaves
    // fromFileType_, the pictures and the path as they were.
    connect(optFromCsv_, &QRadioButton::clicked, this, [this] {
        showFromIcons(p3, p0, p0, p0, p0);
        fromFileType_ = QStringLiteral("csv");
    });
    connect(optFromRsd_, &QRadioButton::clicked, this, [this] {
        showFromIcons(p0, p1, p2, p3, p0);
        fromFileType_ = QStringLiteral("rsd");
    });
    connect(optFromCav_, &QRadioButton::clicked, this, [this] {
        showFromIcons(p0, p0, p0, p0, p3);
        fromFileType_ = QStringLiteral("cav");
    });
    connect(optToCsv_, &QRadioButton::clicked, this, [this] {
        showToIcons(p4, p0, p0, p0, p0);
        toFileType_ = QStringLiteral("csv");
    });
    connect(optToRsd_, &QRadioButton::clicked, this, [this] {
        showToIcons(p0, p4, p5, p6, p0);
        toFileType_ = QStringLiteral("rsd");
    });
    connect(optToCav_, &QRadioButton::clicked, this, [this] {
        showToIcons(p0, p0, p0, p0, p4);
        toFileType_ = QStringLiteral("cav");
    });
    connect(cmdBrowse_, &QPushButton::clicked, this, &frmMain::cmdBrowse_Action);
    connect(cmdConvert_, &QPushButton::clicked, this, &frmMain::cmdConvert_Action);
}

void frmMain::AddMenuHandlers()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    fileQuit_ = fileMenu->addAction(QIcon(appImage(QStringLiteral("exit_16.png"))), QStringLiteral("E&xit"));
    fileQuit_->setObjectName(QStringLiteral("FileQuit"));
    fileQuit_->setMenuRole(QAction::QuitRole);
    // Queued, so that the program ends from the event loop once the menu's own handling has
    // returned.
    connect(fileQuit_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    helpFileItem_ = helpMenu->addAction(QIcon(appImage(QStringLiteral("help_16.png"))), QStringLiteral("Help File"));
    helpFileItem_->setObjectName(QStringLiteral("HelpFileItem"));
    aboutItem_ = helpMenu->addAction(QIcon(appImage(QStringLiteral("about_16.gif"))), QStringLiteral("About"));
    aboutItem_->setObjectName(QStringLiteral("aboutItem"));
    aboutItem_->setMenuRole(QAction::AboutRole);
    connect(helpFileItem_, &QAction::triggered, this, &frmMain::helpFileItem_Action);
    connect(aboutItem_, &QAction::triggered, this, &frmMain::aboutItem_Action);
}

void frmMain::Event_Open()
{
    // The order matters: the layout gives the content its size, then the font size is set, and
    // only then can the controls be measured against their text.
    layout()->activate();
    setFontSize(this);
    fitControlsToText(this);
    // An option hidden here cannot be clicked, so "csv" is not offered as a destination on a
    // computer with that database.
    if (matewellInstalled()) optToCsv_->hide();
    // Places the starting pictures without setting fromFileType_, so a format still has to be
    // clicked before Browse opens its dialog.
    showFromIcons(p0, p0, p0, p0, p3);
}

void frmMain::showEvent(QShowEvent* event)
{
    // Runs once: showing the window again, as instance() does, keeps its controls and the place
    // the person moved it to. Centring comes after Event_Open(), which may have changed the size.
    if (!opened_) {
        opened_ = true;
        Event_Open();
        if (!parentWidget()) {
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                QRect frame = frameGeometry();
                frame.moveCenter(screen->availableGeometry().center());
                move(frame.topLeft());
            }
        }
    }
    QMainWindow::showEvent(event);
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // A conversion in progress ends before its window does; the file it is
    // writing would otherwise be left half written.
    if (ui_->running()) {
        event->ignore();
        return;
    }
    ui_->progressClose();
    QMainWindow::closeEvent(event);
}

void frmMain::showFromIcons(int a, int b, int c, int d, int e)
{
    // The path was picked for the earlier choice of formats, so a change empties the field. The
    // arguments are distances from the left, in the order CSV, Windows, Mac, Linux, old database,
    // which is not the order in which the pictures were made.
    txtFilePath_->clear();
    cvFromCSV_->move(a, kPictureTop);
    cvFromWindows_->move(b, kPictureTop);
    cvFromMac_->move(c, kPictureTop);
    cvFromLinux_->move(d, kPictureTop);
    cvFromCav_->move(e, kPictureTop);
}

void frmMain::showToIcons(int a, int b, int c, int d, int e)
{
    // A new destination format empties the source path too, so the file has to be picked again
    // after either choice.
    txtFilePath_->clear();
    cvToCSV_->move(a, kPictureTop);
    cvToWindows_->move(b, kPictureTop);
    cvToMac_->move(c, kPictureTop);
    cvToLinux_->move(d, kPictureTop);
    cvToCav_->move(e, kPictureTop);
}

void frmMain::cmdBrowse_Action()
{
    // Needs both formats, though the dialog's filter depends on the source alone: a path picked
    // before the second choice would be cleared by it.
    if (fromFileType_.isEmpty() || toFileType_.isEmpty()) {
        ui_->message(QStringLiteral("Please select file type options"), QString());
        return;
    }
    QString title, filter;
    if (optFromRsd_->isChecked()) {
        title = QStringLiteral("Select a Pedimora data file");
        filter = databaseFilesFilter();
    } else if (optFromCav_->isChecked()) {
        title = QStringLiteral("Select a Pedimora data file");
        filter = cavFilesFilter();
    } else if (optFromCsv_->isChecked()) {
        title = QStringLiteral("Select a csv file");
        filter = csvFilesFilter();
    }
    const QString chosen = fileDialog(this, title, filter, QString());
    if (!chosen.isEmpty()) txtFilePath_->setText(chosen);
}

void frmMain::cmdConvert_Action()
{
    // The yield points of a run let events through; a second click must
    // not start a second run inside the first.
    if (ui_->running()) return;
    const QString path = txtFilePath_->text();
    const DispatchDecision decision = decideConversion(fromFileType_, toFileType_, path);
    // Without showsDestination the attempt ends with the message, and state_ keeps what an earlier
    // run left in it.
    if (!decision.showsDestination) {
        ui_->message(decision.message, QString());
        return;
    }
    state_.sourcePath = path;
    bool deleted = false;
    if (!decision.message.isEmpty()) {
        ui_->message(decision.message, QString());
    } else if (decision.converter != Converter::None) {
        // Loaded for each run, and before makeCavFile(), whose message about a program not found
        // reads the web site from state_.settings.
        state_.settings = AppSettings::load();
        if (decision.needsCavFile) state_.destinationPath = makeCavFile();
        else state_.destinationPath = decision.destinationPath;  // empty: the dispatch names it
        // closeEvent(), the drag handlers and the test at the top go by running(), so the
        // converter must run between these two calls, and endRun() must follow before the window
        // can be closed again.
        ui_->beginRun();
        // The converter works with state_ itself, and an empty destinationPath is named during the
        // run, so the labels are set only afterwards.
        const ConversionResult result = runConverter(decision.converter, state_, *ui_);
        ui_->endRun();
        deleted = result.incompleteDeleted;
    }
    // A deleted incomplete file is not shown as the new file.
    if (deleted) resetDestinationLabels();
    else showDestination();
}

void frmMain::showDestination()
{
    lblDestination_->show();
    const QString path = QDir::toNativeSeparators(state_.destinationPath);
    lblDestinationFilePath_->setText(path);
    // A long path is cut at the window's edge; the whole of it is one
    // hover away.
    lblDestinationFilePath_->setToolTip(path);
}

void frmMain::resetDestinationLabels()
{
    lblDestination_->hide();
    lblDestinationFilePath_->setText(QString());
    lblDestinationFilePath_->setToolTip(QString());
}

bool frmMain::aboutItem_Action()
{
    frmSplash::instance();
    return true;
}

bool frmMain::helpFileItem_Action()
{
    const AppSettings settings = AppSettings::load();
    if (settings.vendorWebSite.isEmpty()) {
        ui_->message(QStringLiteral("The address of the online help is not set. Add the line\r\n"
                                    "vendorWebSite=<host name>\r\nto %1")
                         .arg(QDir::toNativeSeparators(AppSettings::filePath())),
                     QString());
        return true;
    }
    makeHelpPage(helpAddress(settings.vendorWebSite));
    return true;
}

void frmMain::makeHelpPage(const QString& address)
{
    launchWebpage(QDir::current().absoluteFilePath(QString::fromLatin1(kHelpPageName)), helpPageText(address));
}

void frmMain::launchWebpage(const QString& file, const QString& text)
{
    // The working folder may be read-only; the page then goes to the
    // temporary folder.
    const QString written = writeHelpPage(QFileInfo(file).absolutePath(), text);
    if (written.isEmpty()) {
        ui_->message(QStringLiteral("The help page could not be written."), QString());
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(written));
}

QString frmMain::makeCavFile()
{
    // Creates nothing: the person either picks an existing database or is sent to the old program
    // to make one. Only a picked file gives a path; a cancelled dialog, and No with or without a
    // program found, give empty text.
    const bool made = askYesNo(
        this, QStringLiteral("Find database"),
        QStringLiteral("The converter cannot create a Pedimora database. Use your Pedimora program to create a new "
                       "empty database (don't worry about entering settings). \r\n"
                       "If you have already done this click YES to continue. Click NO to launch Pedimora and create a "
                       "new database file."));
    if (made) {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return fileDialog(this, QStringLiteral("Select a Pedimora data file"), cavFilesFilter(),
                          QDir(documents).filePath(QStringLiteral("Pedimora")));
    }
    if (!launchPedimora()) {
        ui_->message(QStringLiteral("Unable to find Pedimora program on this computer.\r\nInstall Pedimora from ")
                         + state_.settings.vendorWebSite + QStringLiteral(" and try again."),
                     QString());
    }
    return {};
}

bool frmMain::launchPedimora()
{
    // The first candidate that is a file decides: if it does not start, the later ones are not
    // tried. Folders of that name are passed over.
    for (const QString& candidate : pedimoraCandidates(programFolder_, applicationsFolder_))
        if (QFileInfo(candidate).isFile()) return launchFile(candidate);
    return false;
}

void frmMain::setProgramFolders(const QString& programFolder, const QString& applicationsFolder)
{
    programFolder_ = programFolder;
    applicationsFolder_ = applicationsFolder;
}

QString frmMain::droppedFile(const QMimeData* data) const
{
    // Exactly one file: two files or a web link give empty text, which both drag handlers take as
    // a refusal. Only the address is looked at, not whether the file is there or fits the chosen
    // format.
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

void frmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!ui_->running() && !droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void frmMain::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    // Tested again, as a run may have started since the drag came in. Dropping sets only the path;
    // the formats stay, and choosing one afterwards clears it.
    if (path.isEmpty() || ui_->running()) return;
    txtFilePath_->setText(path);
    event->acceptProposedAction();
}

}  // namespace pedimora
