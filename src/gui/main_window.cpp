#include "gui/main_window.h"

#include "dispatch/dispatch.h"
#include "gui/about_window.h"
#include "gui/app_system.h"
#include "gui/cav_destination.h"
#include "gui/csv_check_dialog.h"
#include "gui/help_window.h"
#include "gui/images.h"
#include "gui/keyboard_return.h"
#include "gui/picture_area.h"
#include "gui/window_interaction.h"
#include "gui/window_parts.h"
#include "stores/app_settings.h"
#include "domain/messages.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include <utility>

namespace pedimora {

// The row of pictures under the two groups. Pictures are placed by their
// left position in a window of the default width; a wider window shifts
// the row so that it stays centred, as the groups above it grow evenly.
class PictureRow : public QWidget {
public:
    static constexpr int kDesignWidth = 594;
    explicit PictureRow(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void place(QWidget* picture, int left)
    {
        picture->setProperty("left", left);
        picture->move(shifted(left), 0);
        // p0 is out of sight at any width.
        picture->setVisible(left != MainWindow::p0);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->property("left").isValid())
                w->move(shifted(w->property("left").toInt()), 0);
    }

private:
    int shifted(int left) const { return left == MainWindow::p0 ? left : left + (width() - kDesignWidth) / 2; }
};

namespace {

QString& startFile()
{
    static QString file;
    return file;
}

QString fileDialog(QWidget* parent, const QString& title, const QString& filter, const QString& folder)
{
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

// Browse starts in the folder of the last source when the current one has
// none.
void rememberFolder(const QString& folder)
{
    WindowChoices choices = WindowChoices::load();
    choices.folder = folder;
    choices.save();
}

// An options' group at least as tall as the first release had it (the
// pictures' row starts at 139), taller when its options need it.
class OptionGroup : public QGroupBox {
public:
    using QGroupBox::QGroupBox;
    QSize sizeHint() const override { return QGroupBox::sizeHint().expandedTo(QSize(0, kHeight)); }
    QSize minimumSizeHint() const override { return QGroupBox::minimumSizeHint().expandedTo(QSize(0, kHeight)); }

private:
    static constexpr int kHeight = 119;
};

// The options' group: bold.
QGroupBox* addOptionGroup(QWidget* parent, const QString& title, const QString& name)
{
    auto* box = new OptionGroup(title, parent);
    box->setObjectName(name);
    setTextFont(box, 11, true);
    // Both groups are as tall as the taller one (To with its note under
    // a CAV choice that is not possible).
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(15, 6, 6, 6);
    column->setSpacing(4);
    return box;
}

QRadioButton* addOption(QGroupBox* box, const QString& name, const QString& text)
{
    auto* option = new QRadioButton(text, box);
    option->setObjectName(name);
    setTextFont(option, 11, false);
    box->layout()->addWidget(option);
    return option;
}

// A label that shows a long path elided in the middle, never wider than the
// room it gets, and always its text as it is (no mnemonic, no markup).
class PathLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect room = contentsRect();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, room.width()));
    }
};

}  // namespace

void MainWindow::setStartFile(const QString& path) { startFile() = path; }

MainWindow* MainWindow::instance()
{
    static QPointer<MainWindow> current;
    return frontWindow(current);
}

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint),
      programFolder_(QCoreApplication::applicationDirPath()),
      applicationsFolder_(pedimora::applicationsFolder())
{
    setWindowTitle(QStringLiteral("Pedimora File Converter"));
    setAcceptDrops(true);
    new KeyboardReturn(this);
    ui_ = new WindowInteraction(this);
    connect(ui_, &WindowInteraction::cancelledWhileIdle, this, [this] {
        if (cancelConversion(request_, state_, *ui_)) resetDestinationLabels();
    });
    buildContentArea();
    buildOptionGroups();
    buildPictureRow();
    buildFileControls();
    layOutControls();
    connectControls();
    buildMenus();
    resize(594, 250 + menuBar()->sizeHint().height());
    offerCavDestination(cavDestinationProblem(AppSettings::load()).text);
    restoreChoices();
    enableCheck();
    if (!startFile().isEmpty()) setSourceFile(std::exchange(startFile(), QString()));
}

MainWindow::~MainWindow() = default;

void MainWindow::buildContentArea()
{
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content"));
    fillBackground(content_);
    setCentralWidget(content_);
}

void MainWindow::buildOptionGroups()
{
    // The access letters differ between the groups: both offer the same
    // three formats.
    fmeOptions_ = addOptionGroup(content_, QStringLiteral("From"), QStringLiteral("fmeOptions"));
    optFromCsv_ = addOption(fmeOptions_, QStringLiteral("optFromCsv"), QStringLiteral("Spreadsheet: &CSV/XLSX/ODS/XLS"));
    optFromRsd_ = addOption(fmeOptions_, QStringLiteral("optFromRsd"), QStringLiteral("&New Pedimora (Multi-platform)"));
    optFromCav_ = addOption(fmeOptions_, QStringLiteral("optFromCav"), QStringLiteral("&Old Pedimora Database (.cav)"));

    fmeOptions1_ = addOptionGroup(content_, QStringLiteral("To"), QStringLiteral("fmeOptions1"));
    optToRsd_ = addOption(fmeOptions1_, QStringLiteral("optToRsd"), QStringLiteral("Ne&w Pedimora (Multi-platform)"));
    optToCav_ = addOption(fmeOptions1_, QStringLiteral("optToCav"), QStringLiteral("O&ld Pedimora Database (.cav)"));
    lblCavUnavailable_ = new QLabel(cavDestinationUnavailableNote(), fmeOptions1_);
    lblCavUnavailable_->setObjectName(QStringLiteral("lblCavUnavailable"));
    // Two lines of its own, so that the group is as tall as they need.
    lblCavUnavailable_->setTextFormat(Qt::PlainText);
    // Under the option's text, not its button.
    lblCavUnavailable_->setIndent(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth)
                                  + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing));
    setTextFont(lblCavUnavailable_, 11, false);
    QFont note = lblCavUnavailable_->font();
    note.setItalic(true);
    lblCavUnavailable_->setFont(note);
    lblCavUnavailable_->hide();
    fmeOptions1_->layout()->addWidget(lblCavUnavailable_);
    optToCsv_ = addOption(fmeOptions1_, QStringLiteral("optToCsv"), QStringLiteral("Spreadsheet: C&SV"));
    optToXlsx_ = addOption(fmeOptions1_, QStringLiteral("optToXlsx"), QStringLiteral("&XLSX"));
    // The two spreadsheet destinations share a line: the group keeps its
    // height, and the pictures their place.
    auto* column = static_cast<QVBoxLayout*>(fmeOptions1_->layout());
    column->removeWidget(optToCsv_);
    column->removeWidget(optToXlsx_);
    auto* spreadsheets = new QHBoxLayout;
    spreadsheets->setSpacing(12);
    spreadsheets->addWidget(optToCsv_);
    spreadsheets->addWidget(optToXlsx_);
    spreadsheets->addStretch(1);
    column->addLayout(spreadsheets);
}

void MainWindow::buildPictureRow()
{
    pictureRow_ = new PictureRow(content_);
    pictureRow_->setObjectName(QStringLiteral("pictureRow"));
    auto picture = [this](const QString& name, const char* file) {
        auto* p = new PictureArea(appImage(QString::fromLatin1(file)), pictureRow_);
        p->setObjectName(name);
        p->resize(32, 32);
        pictureRow_->place(p, p0);
        return p;
    };
    arrowPicture_ = picture(QStringLiteral("cvArrow"), "arrow.png");
    pictureRow_->place(arrowPicture_, 280);
    fromLinuxPicture_ = picture(QStringLiteral("cvFromLinux"), "linux.png");
    fromWindowsPicture_ = picture(QStringLiteral("cvFromWindows"), "windows.png");
    fromMacPicture_ = picture(QStringLiteral("cvFromMac"), "mac.png");
    fromCsvPicture_ = picture(QStringLiteral("cvFromCSV"), "csv.png");
    toLinuxPicture_ = picture(QStringLiteral("cvToLinux"), "linux.png");
    toWindowsPicture_ = picture(QStringLiteral("cvToWindows"), "windows.png");
    toMacPicture_ = picture(QStringLiteral("cvToMac"), "mac.png");
    toCsvPicture_ = picture(QStringLiteral("cvToCSV"), "csv.png");
    fromCavPicture_ = picture(QStringLiteral("cvFromCav"), "pedimora.png");
    toCavPicture_ = picture(QStringLiteral("cvToCav"), "pedimora.png");
}

void MainWindow::buildFileControls()
{
    lblSource_ = new QLabel(QStringLiteral("So&urce:"), content_);
    lblSource_->setObjectName(QStringLiteral("lblSource"));

    txtFilePath_ = new QLineEdit(content_);
    txtFilePath_->setObjectName(QStringLiteral("txtFilePath"));
    // A file dropped on the field lands in the window's drop handler, which
    // puts its path there (instead of the field inserting a URL).
    txtFilePath_->setAcceptDrops(false);
    QFont small = txtFilePath_->font();
    small.setPointSize(10);
    txtFilePath_->setFont(small);
    lblSource_->setBuddy(txtFilePath_);

    cmdBrowse_ = new QPushButton(QStringLiteral("&Browse"), content_);
    cmdBrowse_->setObjectName(QStringLiteral("cmdBrowse"));

    lblDestination_ = new QLabel(QStringLiteral("New File:"), content_);
    lblDestination_->setObjectName(QStringLiteral("lblDestination"));
    lblDestination_->setTextFormat(Qt::PlainText);
    // Hidden, it keeps its room: the window does not jump after a run.
    QSizePolicy keepRoom = lblDestination_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    lblDestination_->setSizePolicy(keepRoom);
    lblDestination_->hide();

    cmdConvert_ = new QPushButton(QStringLiteral("Con&vert"), content_);
    cmdConvert_->setObjectName(QStringLiteral("cmdConvert"));

    cmdCheck_ = new QPushButton(QStringLiteral("Chec&k"), content_);
    cmdCheck_->setObjectName(QStringLiteral("cmdCheck"));
    cmdCheck_->setToolTip(QStringLiteral("Reads the CSV file or workbook as a conversion would, writes nothing, and shows what it found"));

    lblDestinationFilePath_ = new PathLabel(content_);
    lblDestinationFilePath_->setObjectName(QStringLiteral("lblDestinationFilePath"));
    lblDestinationFilePath_->setTextFormat(Qt::PlainText);
    lblDestinationFilePath_->setFont(small);
    lblDestinationFilePath_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    for (QPushButton* b : {cmdBrowse_, cmdConvert_, cmdCheck_}) b->setMinimumWidth(80);

    // Paths in navy on white (a light blue on the theme's field in a dark
    // theme).
    followTheme(content_, [this] {
        const WindowColours colours = windowColours(QApplication::palette());
        QPalette field;
        field.setColor(QPalette::Base, colours.fieldBase);
        field.setColor(QPalette::Text, colours.pathText);
        txtFilePath_->setPalette(field);
        QPalette path;
        path.setColor(QPalette::WindowText, colours.pathText);
        lblDestinationFilePath_->setPalette(path);
    });
}

void MainWindow::layOutControls()
{
    // At the default size the controls sit where the first release put
    // them; a larger window widens the groups, the Source field and the
    // labels, and a smaller one stops at the size that shows them all.
    auto* groups = new QHBoxLayout;
    groups->setContentsMargins(10, 0, 10, 0);
    groups->setSpacing(12);
    groups->addWidget(fmeOptions_);
    groups->addWidget(fmeOptions1_);

    auto* file = new QGridLayout;
    file->setContentsMargins(10, 0, 11, 0);
    file->setHorizontalSpacing(8);
    file->setVerticalSpacing(2);
    file->addWidget(lblSource_, 0, 0);
    file->addWidget(txtFilePath_, 1, 0);
    file->addWidget(cmdBrowse_, 1, 1);
    file->addWidget(lblDestination_, 2, 0);
    file->addWidget(cmdConvert_, 2, 1);
    file->addWidget(lblDestinationFilePath_, 3, 0);
    file->addWidget(cmdCheck_, 3, 1);
    file->setColumnStretch(0, 1);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 14, 0, 8);
    column->setSpacing(0);
    column->addLayout(groups);
    column->addSpacing(6);
    column->addWidget(pictureRow_);
    column->addLayout(file);
    column->addStretch(1);

    // From, To, Source, Browse, Convert, then Check.
    const QList<QWidget*> chain{optFromCsv_, optFromRsd_, optFromCav_, optToRsd_, optToCav_,
                                optToCsv_, optToXlsx_, txtFilePath_, cmdBrowse_, cmdConvert_, cmdCheck_};
    for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::connectControls()
{
    const QString kinds[] = {QStringLiteral("csv"), QStringLiteral("rsd"), QStringLiteral("cav")};
    for (const QString& kind : kinds) {
        connect(fromOption(kind), &QRadioButton::clicked, this, [this, kind] { chooseFrom(kind); });
        connect(toOption(kind), &QRadioButton::clicked, this, [this, kind] { chooseTo(kind); });
    }
    connect(optToXlsx_, &QRadioButton::clicked, this, [this] { chooseTo(QStringLiteral("xlsx")); });
    connect(txtFilePath_, &QLineEdit::returnPressed, this, &MainWindow::convertSource);
    connect(txtFilePath_, &QLineEdit::textChanged, this, [this](const QString& text) { txtFilePath_->setToolTip(text); });
    connect(cmdBrowse_, &QPushButton::clicked, this, &MainWindow::browseForSource);
    connect(cmdConvert_, &QPushButton::clicked, this, &MainWindow::convertSource);
    connect(cmdCheck_, &QPushButton::clicked, this, &MainWindow::checkCsvSource);
}

QRadioButton* MainWindow::fromOption(const QString& kind) const
{
    if (kind == QLatin1String("csv")) return optFromCsv_;
    if (kind == QLatin1String("rsd")) return optFromRsd_;
    if (kind == QLatin1String("cav")) return optFromCav_;
    return nullptr;
}

QRadioButton* MainWindow::toOption(const QString& kind) const
{
    if (kind == QLatin1String("csv")) return optToCsv_;
    if (kind == QLatin1String("rsd")) return optToRsd_;
    if (kind == QLatin1String("cav")) return optToCav_;
    if (kind == QLatin1String("xlsx")) return optToXlsx_;
    return nullptr;
}

void MainWindow::chooseFrom(const QString& kind)
{
    // "New File:" names what the last run made from the choice shown.
    if (kind != fromFileType_) resetDestinationLabels();
    if (kind == QLatin1String("csv")) placeSourcePictures(p3, p0, p0, p0, p0);
    else if (kind == QLatin1String("rsd")) placeSourcePictures(p0, p1, p2, p3, p0);
    else placeSourcePictures(p0, p0, p0, p0, p3);
    // A path of another kind no longer fits; one of this kind, or one the
    // extension does not tell, stays.
    const QString pathKind = kindFromExtension(txtFilePath_->text());
    if (!pathKind.isEmpty() && pathKind != kind) txtFilePath_->clear();
    fromFileType_ = kind;
    rememberChoices();
    enableCheck();
}

void MainWindow::chooseTo(const QString& kind)
{
    if (kind != toFileType_) resetDestinationLabels();
    // The source does not depend on the destination: it stays.
    // A workbook is a spreadsheet as CSV is.
    if (kind == QLatin1String("csv") || kind == QLatin1String("xlsx")) placeDestinationPictures(p4, p0, p0, p0, p0);
    else if (kind == QLatin1String("rsd")) placeDestinationPictures(p0, p4, p5, p6, p0);
    else placeDestinationPictures(p0, p0, p0, p0, p4);
    toFileType_ = kind;
    rememberChoices();
    enableCheck();
}

void MainWindow::enableCheck()
{
    cmdCheck_->setEnabled(fromFileType_ == QLatin1String("csv")
                          && (toFileType_ == QLatin1String("rsd") || toFileType_ == QLatin1String("cav")));
}

void MainWindow::offerCavDestination(const QString& problem)
{
    const bool possible = problem.isEmpty();
    optToCav_->setEnabled(possible);
    optToCav_->setToolTip(possible ? QString() : cavDestinationUnavailableDetails(problem));
    lblCavUnavailable_->setToolTip(optToCav_->toolTip());
    lblCavUnavailable_->setVisible(!possible);
    if (possible || toFileType_ != QLatin1String("cav")) return;
    // A radio button of a group cannot be unchecked directly.
    optToCav_->setAutoExclusive(false);
    optToCav_->setChecked(false);
    optToCav_->setAutoExclusive(true);
    placeDestinationPictures(p0, p0, p0, p0, p0);
    toFileType_.clear();
    rememberChoices();
    enableCheck();
}

void MainWindow::rememberChoices()
{
    WindowChoices choices = WindowChoices::load();
    choices.from = fromFileType_;
    choices.to = toFileType_;
    choices.save();
}

void MainWindow::restoreChoices()
{
    const WindowChoices choices = WindowChoices::load();
    if (QRadioButton* from = fromOption(choices.from)) {
        from->setChecked(true);
        chooseFrom(choices.from);
    }
    // A destination the window does not offer (CSV beside the other
    // breeding program, CAV without a driver that writes) is not restored.
    QRadioButton* to = toOption(choices.to);
    if (to && to->isEnabled() && !(to == optToCsv_ && matewellInstalled())) {
        to->setChecked(true);
        chooseTo(choices.to);
    }
}

void MainWindow::setSourceFile(const QString& path)
{
    const QString kind = kindFromExtension(path);
    if (QRadioButton* from = fromOption(kind)) {
        from->setChecked(true);
        chooseFrom(kind);
    }
    txtFilePath_->setText(QDir::toNativeSeparators(path));
}

void MainWindow::buildMenus()
{
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    quitAction_ = fileMenu->addAction(QIcon(appImage(QStringLiteral("exit_16.png"))), QStringLiteral("E&xit"));
    quitAction_->setObjectName(QStringLiteral("FileQuit"));
    quitAction_->setMenuRole(QAction::QuitRole);
    quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quitAction_, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    helpAction_ = helpMenu->addAction(QIcon(appImage(QStringLiteral("help_16.png"))), QStringLiteral("&Help File"));
    helpAction_->setObjectName(QStringLiteral("HelpFileItem"));
    helpAction_->setShortcut(QKeySequence::HelpContents);
    aboutAction_ = helpMenu->addAction(QIcon(appImage(QStringLiteral("about_16.gif"))), QStringLiteral("&About"));
    aboutAction_->setObjectName(QStringLiteral("aboutItem"));
    aboutAction_->setMenuRole(QAction::AboutRole);
    connect(helpAction_, &QAction::triggered, this, &MainWindow::showHelp);
    connect(aboutAction_, &QAction::triggered, this, &MainWindow::showAbout);
}

void MainWindow::prepareFirstShow()
{
    setFontSize(this);
    if (matewellInstalled()) optToCsv_->hide();
    // The old program's picture stands in the source row until a source
    // kind is chosen.
    if (fromFileType_.isEmpty()) placeSourcePictures(p0, p0, p0, p0, p3);
    // The fonts are final now: the window is never smaller than its
    // controls need.
    content_->layout()->invalidate();
    content_->layout()->activate();
    layout()->invalidate();
    layout()->activate();
    resize(size().expandedTo(minimumSizeHint()));
}

void MainWindow::showEvent(QShowEvent* event)
{
    if (!opened_) {
        opened_ = true;
        prepareFirstShow();
        if (!parentWidget()) centreOnScreen();
    }
    QMainWindow::showEvent(event);
}

void MainWindow::centreOnScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void MainWindow::closeEvent(QCloseEvent* event)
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

void MainWindow::placeSourcePictures(int csvAt, int windowsAt, int macAt, int linuxAt, int cavAt)
{
    pictureRow_->place(fromCsvPicture_, csvAt);
    pictureRow_->place(fromWindowsPicture_, windowsAt);
    pictureRow_->place(fromMacPicture_, macAt);
    pictureRow_->place(fromLinuxPicture_, linuxAt);
    pictureRow_->place(fromCavPicture_, cavAt);
}

void MainWindow::placeDestinationPictures(int csvAt, int windowsAt, int macAt, int linuxAt, int cavAt)
{
    pictureRow_->place(toCsvPicture_, csvAt);
    pictureRow_->place(toWindowsPicture_, windowsAt);
    pictureRow_->place(toMacPicture_, macAt);
    pictureRow_->place(toLinuxPicture_, linuxAt);
    pictureRow_->place(toCavPicture_, cavAt);
}

void MainWindow::browseForSource()
{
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
        title = QStringLiteral("Select a csv file or workbook");
        filter = csvFilesFilter();
    }
    // The current source's folder, else the folder of the last source.
    const QString current = sourcePath().trimmed();
    QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = WindowChoices::load().folder;
    const QString chosen = fileDialog(this, title, filter, folder);
    if (chosen.isEmpty()) return;
    txtFilePath_->setText(chosen);
    rememberFolder(QFileInfo(chosen).absolutePath());
}

void MainWindow::convertSource()
{
    // The yield points of a run let events through; a second click must
    // not start a second run inside the first.
    if (ui_->running()) return;
    const QString path = sourcePath();
    const DispatchDecision decision = decideConversion(fromFileType_, toFileType_, path);
    if (!decision.showsDestination) {
        ui_->message(decision.message, QString());
        return;
    }
    // "New File:" shows what this run makes, or nothing.
    resetDestinationLabels();
    request_.sourcePath = path;
    request_.destinationPath.clear();
    request_.csv = path == checkedPath_ ? checkedChoices_ : CsvChoices();
    if (!decision.message.isEmpty()) {
        ui_->message(decision.message, QString());
        return;
    }
    if (decision.converter == Converter::None) return;
    request_.settings = AppSettings::load();
    if (decision.needsCavFile) {
        // A driver that cannot write is named before any question.
        Notice problem = cavDestinationProblem(request_.settings);
        if (!problem.text.isEmpty()) {
            ui_->beep();
            problem.title = QStringLiteral("Cannot fill a CAV database");
            ui_->message(problem);
            // The settings changed since the window opened: it is not
            // offered again.
            offerCavDestination(problem.text);
            return;
        }
        request_.destinationPath = askForEmptyCavDatabase();
    } else {
        request_.destinationPath = decision.destinationPath;
    }
    rememberFolder(QFileInfo(path).absolutePath());

    ui_->beginRun(path);
    const ConversionResult result = runConverter(decision.converter, request_, state_, *ui_);
    const bool filled = request_.destinationIsOwnDatabase;
    const bool completed = result.status == ConversionResult::Status::Completed;
    // An incomplete file kept after a cancel is this run's too; a filled
    // database whose run was cancelled got nothing from it.
    const bool made = !result.newFile.isEmpty() && QFileInfo::exists(result.newFile);
    if (made) showDestination(result.newFile);
    ui_->endRun(made && completed ? result.newFile : QString(), filled);
}

void MainWindow::checkCsvSource()
{
    if (ui_->running()) return;
    if (fromFileType_ != QLatin1String("csv") || txtFilePath_->text().isEmpty()) {
        ui_->message(QStringLiteral("Check reads a CSV file or workbook before it is converted: choose Spreadsheet as the source and a file."),
                     QString());
        return;
    }
    const ImportTarget target = toFileType_ == QLatin1String("cav") ? ImportTarget::Cav : ImportTarget::Rsd;
    const QString path = sourcePath();
    // Each check shows its progress, and its Cancel ends it.
    const CheckRun run = [this, path, target](const CsvChoices& choices) {
        ui_->beginRun();
        ui_->progressShow();
        ui_->progressSetText(QStringLiteral("Checking ") + QFileInfo(path).fileName());
        CsvCheckReport report = checkCsvFile(path, target, request_.locale, choices, *ui_);
        ui_->progressClose();
        ui_->endRun();
        return report;
    };
    const CsvChoices start = path == checkedPath_ ? checkedChoices_ : CsvChoices();
    const CsvCheckReport first = run(start);
    if (first.cancelled) return;
    bool convert = false;
    {
        CsvCheckDialog dialog(run, first, start, this);
        convert = dialog.exec() == QDialog::Accepted;
        checkedPath_ = path;
        checkedChoices_ = dialog.choices();
    }
    if (convert) convertSource();
}

void MainWindow::showDestination(const QString& destination)
{
    lblDestination_->show();
    const QString path = QDir::toNativeSeparators(destination);
    lblDestinationFilePath_->setText(path);
    // A long path is elided in the middle; the whole of it is one hover
    // away.
    lblDestinationFilePath_->setToolTip(path);
}

void MainWindow::resetDestinationLabels()
{
    lblDestination_->hide();
    lblDestinationFilePath_->setText(QString());
    lblDestinationFilePath_->setToolTip(QString());
}

QString MainWindow::sourcePath() const { return expandHomeFolder(txtFilePath_->text()); }

AboutWindow* MainWindow::showAbout() { return AboutWindow::instance(); }

bool MainWindow::showHelp()
{
    // The guide on this machine, and beside it the vendor's page when the
    // settings name the vendor's site.
    const AppSettings settings = AppSettings::load();
    const bool online = !settings.vendorWebSite.isEmpty();
    const bool onlineOpened = online && openOnlineHelp(settings.vendorWebSite);
    if (HelpWindow::showGuide(QStringLiteral("contents"))) return true;
    // Without the guide, the online help stands in for it (and says itself
    // when it could not be opened).
    if (!online) {
        ui_->message(QStringLiteral("The user guide is not installed (it belongs in %1).")
                         .arg(QDir::toNativeSeparators(helpFolders().constLast())),
                     QString());
    }
    return onlineOpened;
}

bool MainWindow::openOnlineHelp(const QString& vendorWebSite)
{
    QString refusal;
    const QUrl address = helpAddress(vendorWebSite, &refusal);
    if (!address.isValid()) {
        ui_->message(refusal, QString());
        return false;
    }
    if (QDesktopServices::openUrl(address)) return true;
    // No program takes the address itself: a page that sends a browser on.
    return writeAndOpenHelpPage(helpPageText(address));
}

bool MainWindow::writeAndOpenHelpPage(const QString& text)
{
    // Not the working folder, nor a name in the shared temporary folder that
    // another user could plant a link at: a new folder only this user can
    // enter (0700).
    if (!helpFolder_ || !helpFolder_->isValid()) helpFolder_ = std::make_unique<QTemporaryDir>();
    QString error = helpFolder_->errorString();
    const QString written = helpFolder_->isValid() ? writeHelpPage(helpFolder_->path(), text, &error) : QString();
    if (written.isEmpty()) {
        ui_->message(QStringLiteral("The help page could not be written: %1").arg(error), QString());
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(written));
}

QString MainWindow::askForEmptyCavDatabase()
{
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
                         + request_.settings.vendorWebSite + QStringLiteral(" and try again."),
                     QString());
    }
    return {};
}

bool MainWindow::launchPedimora()
{
    for (const QString& candidate : pedimoraCandidates(programFolder_, applicationsFolder_))
        if (QFileInfo(candidate).isFile()) return launchFile(candidate);
    return false;
}

void MainWindow::setProgramFolders(const QString& programFolder, const QString& applicationsFolder)
{
    programFolder_ = programFolder;
    applicationsFolder_ = applicationsFolder;
}

QString MainWindow::droppedFile(const QMimeData* data) const
{
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!ui_->running() && !droppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty() || ui_->running()) return;
    setSourceFile(path);
    event->acceptProposedAction();
}

}  // namespace pedimora
