// The main window: option handlers and pictures, Browse, the dispatch's
// messages, conversions run from the window with Cancel, the CAV target,
// the help page and dropped files.

#include "gui/app_system.h"
#include "gui/main_window.h"
#include "gui/progress_window.h"
#include "gui/help_window.h"
#include "gui/images.h"
#include "gui/key_dialog.h"
#include "gui/picture_area.h"
#include "gui/window_interaction.h"
#include "cav_test_support.h"
#include "modal_answerer.h"
#include "rsd_fixtures.h"
#include "csv/workbook_reader.h"
#include "domain/messages.h"
#include "stores/app_settings.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTextBrowser>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::ModalAnswerer;

// Records the pages the window asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name given to setUrlHandler as a string. Renaming it, or
    // moving it out of the slots, compiles but breaks the opening of addresses at run time.
    void open(const QUrl& url) { opened << url; }
};

// Each data row gets a new main window and settings file from init, while the folders, the driver
// registry and the URL recorder last for the whole run. Conversions are run by clicking Convert; a
// ModalAnswerer set up before the click answers the boxes that would otherwise block it, and keeps
// what they said.
class GuiMainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase()
    {
        // The handlers point at urls_, a member of this object, so they are taken off before the
        // object goes.
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    void init();
    void cleanup();

    void picturesAtOpen();
    void optionsMovePictures_data();
    void optionsMovePictures();
    void browseRefusedBeforeBothOptions_data();
    void browseRefusedBeforeBothOptions();
    void browseOffersTheSourceFileType_data();
    void browseOffersTheSourceFileType();
    void dispatchMessages_data();
    void dispatchMessages();
    void csvDestinationHiddenWhenMatewellIsInstalled_data();
    void csvDestinationHiddenWhenMatewellIsInstalled();
    void droppedFileFillsThePath();
    void startFileFillsSourceAndFrom_data();
    void startFileFillsSourceAndFrom();

    void tabOrder();
    void enterInSourceConverts();
    void mnemonicsAreUnique();
    void mnemonicsChoose_data();
    void mnemonicsChoose();
    void resizing();
    void longPathsAreElidedAndShownExactly();
    void choicesAndFolderRemembered();

    void rsdToCsvFromTheWindow();
    void rsdToXlsxFromTheWindow();
    void keyDialogForAnEncryptedSource_data();
    void keyDialogForAnEncryptedSource();
    void newFileLabelAfterEachOutcome_data();
    void newFileLabelAfterEachOutcome();
    void completionOffersTheFolder();
    void csvToRsdAndBackFromTheWindow();
    void cancelDuringConversion_data();
    void cancelDuringConversion();
    void cancelWithTheWindowLeftOpen_data();
    void cancelWithTheWindowLeftOpen();
    void closeBoxAsksNothing();
    void closingTheMainWindowClosesTheProgressWindow();

    void askForEmptyCavDatabase_data();
    void askForEmptyCavDatabase();
    void cavDestinationDeclinedStillRuns();
    void cavDriverThatCannotWriteIsNamedAtOnce_data();
    void cavDriverThatCannotWriteIsNamedAtOnce();
    void onlineHelp_data();
    void onlineHelp();
    void helpFileOpensTheGuide();
    void seeHelpMessagesLeadToTheGuide();

private:
    void writeSettings(const QString& lines);
    // Selects the two options through their buttons.
    void choose(QRadioButton* from, QRadioButton* to);
    QString makeHerd(const QString& name, int animals);

    QTemporaryDir home_;
    // Files stay here from one test to the next. A test that reuses a name must remove the old
    // export first, or the run asks whether to overwrite it.
    QTemporaryDir work_;
    // unixODBC reads the folder of its registry once per process: one
    // sandbox for every test (the stand-in, and the read-only driver under
    // the Access driver's name).
    test::OdbcSandbox odbc_;
    MainWindow* main_ = nullptr;
    UrlRecorder urls_;
};

void GuiMainTest::initTestCase()
{
    QVERIFY(home_.isValid() && work_.isValid());
    // These come before the first window so that settings, remembered choices and the Documents
    // folder lie in a folder made for this run, not in the real home.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
    addHelpFolder(QStringLiteral(PEDIMORA_GUIDE_FOLDER));
    // Every file, http and https address the window opens goes to the recorder, so no browser or
    // file manager starts and the tests can compare the exact address.
    for (const char* scheme : {"file", "http", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls_, "open");
}

void GuiMainTest::init()
{
    urls_.opened.clear();
    // A fresh settings file: no remembered choices, and a driver that
    // writes, so that every destination is offered.
    writeSettings(QStringLiteral("vendorWebSite=herds.example\ncavConnectionString=\"%1\"")
                      .arg(test::OdbcSandbox::standInConnectionString()));
    main_ = new MainWindow;
    main_->show();
    QVERIFY(QTest::qWaitForWindowActive(main_));
}

void GuiMainTest::cleanup()
{
    // The guide has no parent widget and would outlive the main window, so it is deleted
    // separately. The deferred deletions below are carried out by hand because no event loop runs
    // between tests.
    if (HelpWindow* help = HelpWindow::openWindow()) delete help;
    delete main_;
    main_ = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiMainTest::writeSettings(const QString& lines)
{
    QDir().mkpath(home_.path() + "/config/Pedimora");
    QFile ini(home_.path() + "/config/Pedimora/pedimora-converter.conf");
    // Truncating matters: the window writes its choices to this same file, and they must not reach
    // the next row. If the file cannot be opened, the failure is recorded but the caller
    // continues.
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(lines.toUtf8());
}

void GuiMainTest::choose(QRadioButton* from, QRadioButton* to)
{
    // click() runs the window's handlers as a mouse would, which setting the checked state need
    // not. A new From kind can empty Source, so callers choose first and set the path afterwards.
    if (from) from->click();
    if (to) to->click();
}

QString GuiMainTest::makeHerd(const QString& name, int animals)
{
    const QString path = work_.filePath(name);
    QFile::remove(path);
    // One transaction around all rows spares SQLite a commit for each insert. The single arg(i)
    // fills both places marked %1, so animal 7 has id 7 and the name "Animal 7".
    QString script = QStringLiteral("BEGIN;");
    for (int i = 1; i <= animals; ++i)
        script += QStringLiteral("INSERT INTO tree(id, name, sex) VALUES (%1, 'Animal %1', 'female');").arg(i);
    script += QStringLiteral("COMMIT;");
    const QString error = test::makeRsdFile(path, script);
    if (!error.isEmpty()) qWarning("%s", qPrintable(error));
    return path;
}

void GuiMainTest::picturesAtOpen()
{
    // Places count from the arrow, which stays centred as the window grows.
    QCOMPARE(main_->fromCavPicture()->x() - main_->arrowPicture()->x(), MainWindow::p3 - 280);
    QVERIFY(main_->fromCavPicture()->isVisible());
    for (PictureArea* p : {main_->fromCsvPicture(), main_->fromWindowsPicture(), main_->fromMacPicture(), main_->fromLinuxPicture()})
        QVERIFY(!p->isVisible());
    // The destination row starts out of sight.
    for (PictureArea* p : {main_->toCsvPicture(), main_->toWindowsPicture(), main_->toMacPicture(), main_->toLinuxPicture(), main_->toCavPicture()})
        QVERIFY(!p->isVisible());
    QCOMPARE(main_->arrowPicture()->mapTo(main_->centralWidget(), QPoint()).y(), 139);
    // The point 16 pixels into the arrow is taken as its middle. Two pixels of difference are
    // allowed, as halving an odd width rounds.
    const int arrowCentre = main_->arrowPicture()->mapTo(main_->centralWidget(), QPoint(16, 0)).x();
    QVERIFY(qAbs(arrowCentre - main_->centralWidget()->width() / 2) <= 2);
    QVERIFY(!main_->arrowPicture()->picture().isNull());
    QVERIFY(main_->lblDestination()->isHidden());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
}

void GuiMainTest::optionsMovePictures_data()
{
    QTest::addColumn<QString>("option");
    // Left positions of csv, windows, mac, linux, pedimora in the row.
    QTest::addColumn<QList<int>>("row");
    QTest::addColumn<QString>("kind");
    // Source /herd/goats.csv afterwards: a To choice keeps it, a From
    // choice of another kind empties it.
    QTest::addColumn<bool>("sourceKept");
    // -50 stands for MainWindow::p0 and marks a picture that is not shown. An RSD choice shows
    // three pictures side by side, 35 pixels apart; the other choices show one.
    QTest::newRow("from csv") << "optFromCsv" << QList<int>{236, -50, -50, -50, -50} << "csv" << true;
    QTest::newRow("from rsd") << "optFromRsd" << QList<int>{-50, 166, 201, 236, -50} << "rsd" << false;
    QTest::newRow("from cav") << "optFromCav" << QList<int>{-50, -50, -50, -50, 236} << "cav" << false;
    QTest::newRow("to csv") << "optToCsv" << QList<int>{334, -50, -50, -50, -50} << "csv" << true;
    QTest::newRow("to rsd") << "optToRsd" << QList<int>{-50, 334, 369, 404, -50} << "rsd" << true;
    QTest::newRow("to cav") << "optToCav" << QList<int>{-50, -50, -50, -50, 334} << "cav" << true;
    // A workbook destination has its own kind but shares the CSV picture.
    QTest::newRow("to xlsx") << "optToXlsx" << QList<int>{334, -50, -50, -50, -50} << "xlsx" << true;
}

void GuiMainTest::optionsMovePictures()
{
    QFETCH(QString, option);
    QFETCH(QList<int>, row);
    QFETCH(QString, kind);
    QFETCH(bool, sourceKept);
    const bool from = option.startsWith(QLatin1String("optFrom"));
    // Another option of the same group first, so the move is seen.
    (from ? main_->optFromRsd() : main_->optToRsd())->click();
    // What decides is whether the path suits the chosen kind, not whether the choice changed. The
    // "from rsd" row clicks an option that is already checked and still loses the .csv path, while
    // "from csv" changes the choice and keeps it.
    main_->txtFilePath()->setText(QStringLiteral("/herd/goats.csv"));
    main_->findChild<QRadioButton*>(option)->click();
    QCOMPARE(main_->txtFilePath()->text(), sourceKept ? QStringLiteral("/herd/goats.csv") : QString());
    const QList<PictureArea*> pictures =
        from ? QList<PictureArea*>{main_->fromCsvPicture(), main_->fromWindowsPicture(), main_->fromMacPicture(), main_->fromLinuxPicture(),
                                   main_->fromCavPicture()}
             : QList<PictureArea*>{main_->toCsvPicture(), main_->toWindowsPicture(), main_->toMacPicture(), main_->toLinuxPicture(),
                                   main_->toCavPicture()};
    for (int i = 0; i < 5; ++i) {
        // A picture marked p0 is checked for being hidden and then passed over, since its position
        // means nothing. For the others, 166 gives 166 - 280 = -114 from the arrow.
        QCOMPARE(pictures[i]->isVisible(), row[i] != MainWindow::p0);
        if (row[i] == MainWindow::p0) continue;
        QCOMPARE(pictures[i]->x() - main_->arrowPicture()->x(), row[i] - 280);
        QCOMPARE(pictures[i]->y(), main_->arrowPicture()->y());
    }
    QCOMPARE(from ? main_->fromFileType() : main_->toFileType(), kind);
}

void GuiMainTest::browseRefusedBeforeBothOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("none") << QString();
    QTest::newRow("only from") << "optFromCsv";
    QTest::newRow("only to") << "optToRsd";
}

void GuiMainTest::browseRefusedBeforeBothOptions()
{
    QFETCH(QString, option);
    if (!option.isEmpty()) main_->findChild<QRadioButton*>(option)->click();
    // A file answer is ready in case Browse opens its dialog after all. Source staying empty, with
    // one message seen, shows that the refusal came first.
    ModalAnswerer answerer({QStringLiteral("file:/etc/hostname")});
    main_->cmdBrowse()->click();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].kind, QStringLiteral("message"));
    QCOMPARE(answerer.seen[0].text, QStringLiteral("Please select file type options"));
    QCOMPARE(main_->txtFilePath()->text(), QString());
}

void GuiMainTest::browseOffersTheSourceFileType_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << "optFromCsv" << "Select a csv file or workbook" << "Spreadsheets (*.csv *.txt *.xlsx *.ods *.xls)"
                         << "goats.csv";
    QTest::newRow("rsd") << "optFromRsd" << "Select a Pedimora data file" << "Database Files (*.cax *.rsd)" << "goats.cax";
    QTest::newRow("cav") << "optFromCav" << "Select a Pedimora data file" << "Old Pedimora Database (*.cav)" << "goats.cav";
}

void GuiMainTest::browseOffersTheSourceFileType()
{
    QFETCH(QString, from);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, file);
    const QString path = work_.filePath(file);
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The file is left empty: it needs to exist for the dialog to return it, but it is not read
    // here.
    f.close();
    main_->findChild<QRadioButton*>(from)->click();
    // Browse refuses until both options are chosen, so a destination is needed although the
    // dialog's title and filter follow the source.
    main_->optToCav()->click();

    // The first Browse uses up "cancel" and the second the file, which shows that a cancelled
    // dialog does not disturb the following one.
    ModalAnswerer answerer({QStringLiteral("cancel"), QStringLiteral("file:") + path});
    main_->cmdBrowse()->click();
    QCOMPARE(main_->txtFilePath()->text(), QString());  // cancelled: nothing changes
    main_->cmdBrowse()->click();
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[1].title, title);
    QCOMPARE(answerer.seen[1].text, filter);
    QCOMPARE(main_->txtFilePath()->text(), QDir::toNativeSeparators(path));

    // A new destination keeps the chosen file; Browse starts in its folder.
    main_->optToRsd()->click();
    QCOMPARE(main_->txtFilePath()->text(), QDir::toNativeSeparators(path));
    main_->cmdBrowse()->click();
    QCOMPARE(answerer.seen.size(), 3);
    QCOMPARE(answerer.seen[2].folder, work_.path());
}

void GuiMainTest::dispatchMessages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // The dispatch got past the missing-input checks and took the path.
    QTest::addColumn<bool>("labelsShown");
    // These rows fix the order of the checks. A missing path is reported before missing options,
    // so "nothing chosen" speaks of the file; with a path but one option missing, the options are
    // named.
    QTest::newRow("nothing chosen") << "" << "" << "" << "Please choose a file to convert." << false;
    QTest::newRow("no path") << "" << "optFromCsv" << "optToRsd" << "Please choose a file to convert." << false;
    QTest::newRow("only from") << "/x/goats.csv" << "optFromCsv" << "" << "Please select file type options" << false;
    QTest::newRow("csv to csv") << "/x/goats.csv" << "optFromCsv" << "optToCsv"
                                << "File is already in selected format (csv)" << true;
    QTest::newRow("rsd to rsd") << "/x/goats.cax" << "optFromRsd" << "optToRsd"
                                << "File is already in selected format (rsd/cax)" << true;
    QTest::newRow("cav to cav") << "/x/goats.cav" << "optFromCav" << "optToCav"
                                << "File is already in selected format (cav)" << true;
}

void GuiMainTest::dispatchMessages()
{
    QFETCH(QString, path);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    QFETCH(bool, labelsShown);
    if (!from.isEmpty()) main_->findChild<QRadioButton*>(from)->click();
    if (!to.isEmpty()) main_->findChild<QRadioButton*>(to)->click();
    // The path goes in after the clicks, since a From click may empty the field.
    main_->txtFilePath()->setText(path);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    // Comparing the whole list also shows that a single box came up.
    QCOMPARE(answerer.texts(), QStringList{message});
    // No box is narrower than its title needs.
    QVERIFY(answerer.seen[0].width
            > QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Pedimora File Converter")));
    // Nothing was made: "New File:" shows nothing.
    QVERIFY(!main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
    // The request takes the path once the checks for missing input are passed, so it stays empty
    // in the first three rows and is filled in those that end with "already in selected format".
    QCOMPARE(main_->request().sourcePath, labelsShown ? path : QString());
}

void GuiMainTest::csvDestinationHiddenWhenMatewellIsInstalled_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed") << true;
    QTest::newRow("not installed") << false;
}

void GuiMainTest::csvDestinationHiddenWhenMatewellIsInstalled()
{
    QFETCH(bool, installed);
    const QString folder = home_.path() + "/Documents/matewell";
    // The folder is cleared before and after, so that neither an earlier row nor this one leaves
    // the CSV destination hidden for later windows.
    QDir(folder).removeRecursively();
    if (installed) {
        QVERIFY(QDir().mkpath(folder));
        QFile sdf(folder + "/database.sdf");
        QVERIFY(sdf.open(QIODevice::WriteOnly));
    }
    // A second window is needed because main_ was built in init, before the folder was arranged.
    // It must also be shown: isVisible is false for every child of a window that is not.
    MainWindow window;
    window.show();
    QCOMPARE(window.optToCsv()->isVisible(), !installed);
    QVERIFY(window.optToRsd()->isVisible());
    QDir(folder).removeRecursively();
}

void GuiMainTest::droppedFileFillsThePath()
{
    const QString path = work_.filePath("dropped herd.csv");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // The events are sent straight to the window with no real drag behind them. The file does not
    // exist either; dropping fills the path without opening anything.
    QDragEnterEvent enter(QPoint(20, 190), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main_, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(20, 190), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(main_, &drop);
    QCOMPARE(main_->txtFilePath()->text(), QDir::toNativeSeparators(path));

    // Web addresses are no source files.
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://herds.example/goats.csv"))});
    QDragEnterEvent refused(QPoint(20, 190), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    // The event is set to ignored first, so that it could be accepted at the end only through an
    // act of the window.
    refused.ignore();
    QApplication::sendEvent(main_, &refused);
    QVERIFY(!refused.isAccepted());
}

void GuiMainTest::startFileFillsSourceAndFrom_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("from");  // the From kind chosen; empty: none
    QTest::newRow("csv") << "herd.csv" << "csv";
    // The upper-case ending shows that letter case plays no part in finding the kind.
    QTest::newRow("txt") << "herd.TXT" << "csv";
    QTest::newRow("cax") << "herd.cax" << "rsd";
    QTest::newRow("rsd") << "herd.rsd" << "rsd";
    QTest::newRow("cav") << "herd.cav" << "cav";
    // Workbooks are read by the spreadsheet importers.
    QTest::newRow("xlsx") << "herd.xlsx" << "csv";
    QTest::newRow("ods") << "herd.ODS" << "csv";
    QTest::newRow("xls") << "herd.xls" << "csv";
    // With an unknown ending the path is still filled in, but no From option is chosen.
    QTest::newRow("other") << "herd.doc" << "";
}

void GuiMainTest::startFileFillsSourceAndFrom()
{
    QFETCH(QString, file);
    QFETCH(QString, from);
    const QString path = work_.filePath(file);
    // The start file is static and is used up by the next window built, so it must be set before
    // that constructor runs. The second window below then starts with an empty Source.
    MainWindow::setStartFile(path);
    MainWindow window;
    window.show();
    QCOMPARE(window.txtFilePath()->text(), QDir::toNativeSeparators(path));
    QCOMPARE(window.fromFileType(), from);
    // Only the next window takes it.
    MainWindow next;
    QCOMPARE(next.txtFilePath()->text(), QString());
}

void GuiMainTest::tabOrder()
{
    // With an option checked in each group, Tab can stop at the checked button of the group.
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->optFromRsd()->setFocus();
    QStringList stations;
    // Five stations are expected. The limit of twelve steps ends the loop if the focus circles
    // among fewer, and the comparison then fails instead of the test hanging.
    for (int i = 0; i < 12 && stations.size() < 5; ++i) {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        QString station = w->parentWidget() == main_->fmeOptions() ? QStringLiteral("From")
            : w->parentWidget() == main_->fmeOptions1()            ? QStringLiteral("To")
                                                                   : w->objectName();
        // Successive stops inside one option group are folded into a single "From" or "To", so the
        // result does not depend on how many buttons of a group Tab visits.
        if (stations.isEmpty() || stations.constLast() != station) stations << station;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    QCOMPARE(stations, (QStringList{"From", "To", "txtFilePath", "cmdBrowse", "cmdConvert"}));
}

void GuiMainTest::enterInSourceConverts()
{
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setFocus();
    // No file of this name is made, so the run stops at its first message and leaves nothing
    // behind. The message is proof enough that Return in the field started Convert.
    QTest::keyClicks(main_->txtFilePath(), work_.filePath("typed.cax"));
    ModalAnswerer answerer;
    QTest::keyClick(main_->txtFilePath(), Qt::Key_Return);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Cannot open database.\n%1\nThe file does not exist.")
                                               .arg(QDir::toNativeSeparators(work_.filePath("typed.cax")))});
    QCOMPARE(main_->request().sourcePath, work_.filePath("typed.cax"));
}

namespace {
// The access letter of a text ("Con&vert": v); none for "".
QChar accessLetter(const QString& text)
{
    // In "Con&vert" the mark stands at index 3, so the letter is the one at index 4. A mark at the
    // very end has no letter after it and counts as none. Lower case makes "&C" and "&c" clash.
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}
}  // namespace

void GuiMainTest::mnemonicsAreUnique()
{
    QMap<QChar, QString> taken;
    // A failed check leaves this lambda, not the test function: the failure is recorded and the
    // remaining texts are still examined.
    auto take = [&](const QString& text) {
        const QChar letter = accessLetter(text);
        QVERIFY2(!letter.isNull(), qPrintable(text + " has no access letter"));
        QVERIFY2(!taken.contains(letter), qPrintable(text + " repeats the letter of " + taken.value(letter)));
        taken.insert(letter, text);
    };
    // The window's own letters: the menu bar, the options, the buttons and
    // the Source label.
    for (QAction* menu : main_->menuBar()->actions()) take(menu->text());
    // findChildren covers the option buttons as well as the push buttons, so a button added to the
    // window later is checked without a change here.
    for (QAbstractButton* b : main_->centralWidget()->findChildren<QAbstractButton*>()) take(b->text());
    take(main_->lblSource()->text());
    // A label cannot take the focus itself; its access letter passes it to the buddy, which makes
    // the letter of Source lead into the field.
    QCOMPARE(main_->lblSource()->buddy(), main_->txtFilePath());
    // Inside each menu, its items' letters.
    for (QAction* menu : main_->menuBar()->actions()) {
        // The set starts anew for each menu, because an item's letter counts while its own menu is
        // open. Two menus may use the same letter.
        QSet<QChar> inMenu;
        for (QAction* item : menu->menu()->actions()) {
            const QChar letter = accessLetter(item->text());
            QVERIFY2(!letter.isNull() && !inMenu.contains(letter), qPrintable(item->text()));
            inMenu.insert(letter);
        }
    }
}

void GuiMainTest::mnemonicsChoose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("chosen");  // the option checked or the widget with the focus
    QTest::newRow("Alt+C: from CSV") << int(Qt::Key_C) << "optFromCsv";
    QTest::newRow("Alt+N: from new Pedimora") << int(Qt::Key_N) << "optFromRsd";
    QTest::newRow("Alt+O: from old Pedimora") << int(Qt::Key_O) << "optFromCav";
    QTest::newRow("Alt+S: to CSV") << int(Qt::Key_S) << "optToCsv";
    QTest::newRow("Alt+W: to new Pedimora") << int(Qt::Key_W) << "optToRsd";
    QTest::newRow("Alt+L: to old Pedimora") << int(Qt::Key_L) << "optToCav";
    QTest::newRow("Alt+U: Source") << int(Qt::Key_U) << "txtFilePath";
}

void GuiMainTest::mnemonicsChoose()
{
    QFETCH(int, key);
    QFETCH(QString, chosen);
    // A button's access letter clicks it the way a mouse does, pressed for
    // a moment: hence the waits for the result.
    QTest::keyClick(main_, Qt::Key(key), Qt::AltModifier);
    QWidget* target = main_->findChild<QWidget*>(chosen);
    QVERIFY(target);
    // The row for Source names a field, which has no checked state, so for that row the focus
    // alone is compared.
    if (auto* option = qobject_cast<QRadioButton*>(target)) QTRY_VERIFY(option->isChecked());
    QTRY_COMPARE(QApplication::focusWidget(), target);

    // Convert answers with its first message.
    ModalAnswerer answerer;
    // Source is empty in every row, and a missing file is reported before missing options, so the
    // message is the same whichever option was chosen.
    QTest::keyClick(main_, Qt::Key_V, Qt::AltModifier);
    QTRY_COMPARE(answerer.texts(), QStringList{QStringLiteral("Please choose a file to convert.")});
}

void GuiMainTest::resizing()
{
    QWidget* content = main_->centralWidget();
    const QList<QWidget*> controls{main_->fmeOptions(), main_->fmeOptions1(), main_->optFromCsv(), main_->optFromRsd(),
                                   main_->optFromCav(), main_->optToCsv(), main_->optToRsd(), main_->optToCav(),
                                   main_->arrowPicture(), main_->lblSource(), main_->txtFilePath(), main_->cmdBrowse(),
                                   main_->cmdConvert(), main_->lblDestinationFilePath()};
    // The default sizes are taken before any resize; the growth checks at the end measure against
    // them.
    const int defaultFieldWidth = main_->txtFilePath()->width();
    const int defaultWindowWidth = main_->width();
    const int defaultGroupWidth = main_->fmeOptions()->width();
    auto check = [&](const char* when) {
        // A resize is laid out through events, so geometry read before they are processed would
        // still be the old one.
        QApplication::processEvents();
        for (QWidget* c : controls) {
            const QRect inContent(c->mapTo(content, QPoint()), c->size());
            QVERIFY2(content->rect().contains(inContent), qPrintable(c->objectName() + " outside at " + when));
            // The label for the new file is exempt, because it shortens its text to the room it
            // has; it must still lie inside the window.
            if (c != main_->lblDestinationFilePath()) {
                QVERIFY2(c->width() >= c->minimumSizeHint().width(), qPrintable(c->objectName() + " cut at " + when));
                QVERIFY2(c->height() >= c->minimumSizeHint().height(), qPrintable(c->objectName() + " cut at " + when));
            }
        }
        // The buttons lie beside the field, not over it.
        QVERIFY(main_->cmdBrowse()->geometry().left() > main_->txtFilePath()->geometry().right());
        QVERIFY(main_->fmeOptions()->geometry().right() < main_->fmeOptions1()->geometry().left());
    };
    // The default size shows everything.
    check("the default size");

    // As small as it goes: the minimum size still shows every control.
    main_->resize(1, 1);
    QVERIFY(main_->width() > 1 && main_->height() > 1);
    check("the minimum size");

    // Large: the groups and the Source field grow, the arrow stays centred.
    main_->resize(1400, 900);
    check("a large size");
    // The field takes all the width the window gains.
    QVERIFY2(main_->txtFilePath()->width() >= defaultFieldWidth + (1400 - defaultWindowWidth) - 2,
             qPrintable(QStringLiteral("%1 %2 %3").arg(main_->txtFilePath()->width()).arg(defaultFieldWidth).arg(defaultWindowWidth)));
    // This makes the next check meaningful: a gain of more than 600, shared evenly by two groups,
    // is more than 300 for each.
    QVERIFY(1400 - defaultWindowWidth > 600);
    QVERIFY(main_->fmeOptions()->width() > defaultGroupWidth + 300);
    QVERIFY(qAbs(main_->fmeOptions()->width() - main_->fmeOptions1()->width()) <= 1);
    const int arrowCentre = main_->arrowPicture()->mapTo(content, QPoint(16, 0)).x();
    QVERIFY(qAbs(arrowCentre - content->width() / 2) <= 2);
}

void GuiMainTest::longPathsAreElidedAndShownExactly()
{
    // A run of a file whose name holds an underscore and an ampersand.
    const QString folder = work_.filePath(QString(120, QLatin1Char('d')));
    QVERIFY(QDir().mkpath(folder));
    const QString source = QDir(folder).filePath("lo_gb & co.cax");
    QFile::remove(source);
    QVERIFY(test::makeRsdFile(source, "INSERT INTO tree(id, name) VALUES (1, 'Bo');").isEmpty());
    // Both sizes are taken before the run, so that any widening caused by the long path shows up
    // in the comparison after it.
    const QSize minimum = main_->minimumSizeHint();
    const int width = main_->width();
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    const QString shown = QDir::toNativeSeparators(QDir(folder).filePath("lo_gb & co( tree ).csv"));
    QLabel* label = main_->lblDestinationFilePath();
    // text() gives back the full path even though the label draws it shortened, and the tooltip
    // carries the same text for reading it in whole.
    QCOMPARE(label->text(), shown);
    QCOMPARE(label->toolTip(), shown);
    // The long path neither widens the window nor leaves it.
    QCOMPARE(main_->minimumSizeHint(), minimum);
    QCOMPARE(main_->width(), width);
    QVERIFY(label->geometry().right() < main_->centralWidget()->width());

    // Drawn as it is: an underscore or an ampersand is no access letter.
    auto render = [&](const QString& text) {
        label->setText(text);
        return label->grab().toImage();
    };
    QVERIFY(render(QStringLiteral("lo_gb.cax")) != render(QStringLiteral("lo gb.cax")));
    QVERIFY(render(QStringLiteral("a&b.cax")) != render(QStringLiteral("ab.cax")));
}

void GuiMainTest::choicesAndFolderRemembered()
{
    const QString path = work_.filePath("remembered.cax");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    choose(main_->optFromRsd(), main_->optToCsv());
    {
        // The block ends the first answerer before the second is set up below, so that two of them
        // do not answer the same box.
        ModalAnswerer answerer({QStringLiteral("file:") + path});
        main_->cmdBrowse()->click();
    }
    // The old window is gone before the new one is built, so the choices can come from the
    // settings file alone.
    delete main_;
    main_ = new MainWindow;
    main_->show();
    QVERIFY(main_->optFromRsd()->isChecked());
    QVERIFY(main_->optToCsv()->isChecked());
    QCOMPARE(main_->fromFileType(), QStringLiteral("rsd"));
    QCOMPARE(main_->toFileType(), QStringLiteral("csv"));
    QVERIFY(main_->fromWindowsPicture()->isVisible());
    // With Source empty, Browse starts in the folder of the last source.
    ModalAnswerer answerer;
    main_->cmdBrowse()->click();
    // value(0) gives an empty entry when no dialog was seen, so a Browse that opened nothing fails
    // the comparison instead of reading past the list.
    QCOMPARE(answerer.seen.value(0).folder, work_.path());
}

void GuiMainTest::newFileLabelAfterEachOutcome_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("shown");
    QTest::newRow("completed") << "completed" << true;
    QTest::newRow("failed: the source cannot be opened") << "failed" << false;
    QTest::newRow("already in the format") << "same format" << false;
    QTest::newRow("CAV destination refused") << "cav" << false;
}

void GuiMainTest::newFileLabelAfterEachOutcome()
{
    // Every outcome follows a run that made a file, whose path must not
    // stay behind as if this run had made it.
    QFETCH(QString, outcome);
    QFETCH(bool, shown);
    const QString earlier = makeHerd("earlier.cax", 2);
    // The export of an earlier row would bring the overwrite question.
    QFile::remove(work_.filePath("earlier( tree ).csv"));
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(earlier);
    {
        ModalAnswerer answerer;
        main_->cmdConvert()->click();
    }
    QVERIFY(main_->lblDestination()->isVisible());

    const QString source = makeHerd("this run.cax", 2);
    // The source stays an RSD file, so choosing RSD as the destination too leads to the "already
    // in selected format" message.
    if (outcome == QLatin1String("same format")) main_->optToRsd()->click();
    if (outcome == QLatin1String("cav")) {
        // The click has to come before the settings change: the option is enabled because the
        // window was built with a driver that writes. Convert then looks at the settings again and
        // refuses.
        main_->optToCav()->click();
        // Only the read-only driver under the default name by now.
        writeSettings(QStringLiteral("vendorWebSite=herds.example"));
    }
    // The path is set after the option clicks. For "failed" it names a file that was not made.
    main_->txtFilePath()->setText(outcome == QLatin1String("failed") ? work_.filePath("missing.cax") : source);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    QCOMPARE(main_->lblDestination()->isVisible(), shown);
    QCOMPARE(main_->lblDestinationFilePath()->text(),
             shown ? QDir::toNativeSeparators(work_.filePath("this run( tree ).csv")) : QString());
}

void GuiMainTest::completionOffersTheFolder()
{
    const QString source = makeHerd("open folder.cax", 2);
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer({QStringLiteral("button:&Open Folder")});
    main_->cmdConvert()->click();
    QCOMPARE(answerer.seen.size(), 1);
    // The address opened is that of the folder holding the export, not of the export itself.
    QCOMPARE(urls_.opened, QList<QUrl>{QUrl::fromLocalFile(work_.path())});
}

void GuiMainTest::rsdToCsvFromTheWindow()
{
    const QString source = makeHerd("window herd.cax", 30);
    const QString expected = work_.filePath("window herd( tree ).csv");
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Operation completed\n\nThe new file is:\n")
                                           + QDir::toNativeSeparators(expected)});
    QVERIFY(answerer.seen[0].buttons.contains(QStringLiteral("&Open Folder")));
    const QByteArray csv = test::readFile(expected);
    // Thirty animals and the heading line make 31 line ends.
    QCOMPARE(csv.count("\r\n"), 31);
    QVERIFY(csv.contains("Animal 30,"));
    QVERIFY(main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(expected));
    // By the time click() returns, the run has also closed its progress window and marked itself
    // as ended; otherwise a following Convert would be taken for a second one and start nothing.
    QVERIFY(!main_->interaction().openProgressWindow());
    QVERIFY(!main_->interaction().running());
}

void GuiMainTest::rsdToXlsxFromTheWindow()
{
    const QString source = makeHerd("window herd.cax", 30);
    const QString expected = work_.filePath("window herd( tree ).xlsx");
    choose(main_->optFromRsd(), main_->optToXlsx());
    QCOMPARE(main_->toFileType(), QStringLiteral("xlsx"));
    QVERIFY(main_->toCsvPicture()->isVisible());
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Operation completed\n\nThe new file is:\n")
                                           + QDir::toNativeSeparators(expected)});
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(expected));
    CsvGrid grid;
    // The workbook is read back through the importer's own reader, so the check covers cell
    // contents and not just that a file exists.
    const WorkbookReading reading = readWorkbook(expected, grid);
    QVERIFY2(reading.ok(), qPrintable(reading.detail));
    QCOMPARE(grid.lineCount(), 31);
    QStringList last;
    for (qsizetype f = 0; f < grid.fieldCount(30); ++f) last << grid.cellText(30, f);
    QVERIFY2(last.contains(QStringLiteral("Animal 30")), qPrintable(last.join('|')));
}

void GuiMainTest::keyDialogForAnEncryptedSource_data()
{
    QTest::addColumn<QStringList>("typed");  // in turn; then Cancel
    QTest::addColumn<bool>("remember");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<int>("asks");

    QTest::newRow("the key typed reaches the run") << QStringList{"herd key"} << false << true << 1;
    QTest::newRow("a wrong key asks again") << QStringList{"wrong", "herd key"} << false << true << 2;
    QTest::newRow("remembered in the settings") << QStringList{"herd key"} << true << true << 1;
    // Two dialogs appear: the first takes the wrong key, the second finds no key left and is
    // cancelled. Remember is ticked, yet nothing may be saved, because the key did not open the
    // file.
    QTest::newRow("a wrong key, then Cancel") << QStringList{"wrong"} << true << false << 2;
}

void GuiMainTest::keyDialogForAnEncryptedSource()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, remember);
    QFETCH(bool, completed);
    QFETCH(int, asks);
    const QString source = work_.filePath("locked herd.cax");
    const QString expected = work_.filePath("locked herd( tree ).csv");
    QFile::remove(expected);
    QCOMPARE(test::makeEncryptedRsdFile(source, "herd key", "INSERT INTO tree (name, sex) VALUES ('Rex', 'male')"),
             QString());
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);

    // Types each key in turn into the dialog, noting whether it said that
    // the key before did not open the file.
    QList<bool> notes;
    // Convert does not return while the key dialog is open, so the keys are typed from a timer
    // that fires inside the dialog's event loop.
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<KeyDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the dialog shows, or while another box is up, are passed over. A
        // dialog just accepted is no longer visible and so is not answered twice.
        if (!dialog || !dialog->isVisible()) return;
        QCOMPARE(dialog->keyEdit()->echoMode(), QLineEdit::Password);
        notes << (dialog->findChild<QLabel*>("wrongKeyNote") != nullptr);
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(dialog->keyEdit(), typed.takeFirst());
        dialog->rememberBox()->setChecked(remember);
        dialog->accept();
    });
    typist.start(5);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    // The timer stops before the checks because its lambda refers to local variables of this test.
    typist.stop();

    QCOMPARE(notes.size(), asks);
    // The note about a wrong key must be missing from the first dialog and present in the last one
    // when there was more than one.
    QCOMPARE(notes.first(), false);
    if (asks > 1) QCOMPARE(notes.last(), true);
    QCOMPARE(test::readFile(expected).contains("Rex"), completed);
    QVERIFY2(answerer.texts().join('|').startsWith(completed ? "Operation completed" : "Cannot open database."),
             qPrintable(answerer.texts().join('|')));
    // The typed key replaces the setting only if Remember was ticked and the run completed; in the
    // other rows the setting keeps its default.
    QCOMPARE(AppSettings::load().rsdEncryptionKey, remember && completed ? QStringLiteral("herd key")
                                                                         : QStringLiteral("vortumelsa"));
}

void GuiMainTest::csvToRsdAndBackFromTheWindow()
{
    const QString csv = work_.filePath("round trip.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Kid comes after both parents and names them, so the import has to link the records and the
    // export has to turn the links back into names.
    file.write("Name,Sex,Father,Mother\r\nBilly,M,,\r\nDaisy,F,,\r\nKid,F,Billy,Daisy\r\n");
    file.close();
    const QString cax = work_.filePath("round trip.cax");
    QFile::remove(cax);

    choose(main_->optFromCsv(), main_->optToRsd());
    main_->txtFilePath()->setText(csv);
    {
        ModalAnswerer answerer;
        main_->cmdConvert()->click();
        // The import may show other boxes first, so the last text is the one checked; the export
        // further down must show exactly one.
        QVERIFY2(answerer.texts().constLast().startsWith(QStringLiteral("Operation completed\n")),
                 qPrintable(answerer.texts().join('|')));
    }
    QVERIFY(QFile::exists(cax));
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(cax));

    // Going from a CSV to an RSD source empties Source, so the path is set once more after the
    // choice.
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(cax);
    {
        ModalAnswerer answerer;
        main_->cmdConvert()->click();
        QCOMPARE(answerer.texts().size(), 1);
        QVERIFY(answerer.texts()[0].startsWith(QStringLiteral("Operation completed\n")));
    }
    const QString back = work_.filePath("round trip( tree ).csv");
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(back));
    const QByteArray exported = test::readFile(back);
    // Sex went in as "F" and comes out as "female"; father and mother stand in their own columns
    // by name.
    QVERIFY2(exported.contains("\r\nKid,,,female,,,Billy,Daisy,"), exported.constData());
}

void GuiMainTest::cancelDuringConversion_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::addColumn<bool>("earlierExport");
    QTest::newRow("Yes: the file goes, the labels reset") << true << false;
    QTest::newRow("No: the file stays and is shown") << false << false;
    QTest::newRow("No after an earlier export: kept beside it and shown") << false << true;
}

void GuiMainTest::cancelDuringConversion()
{
    QFETCH(bool, deleteIt);
    QFETCH(bool, earlierExport);
    // Two hundred animals give the run enough work to let events in before it ends, which the
    // Cancel below depends on.
    const QString source = makeHerd("cancelled herd.cax", 200);
    const QString destination = work_.filePath("cancelled herd( tree ).csv");
    const QString keptBeside = work_.filePath("cancelled herd( tree ) (incomplete).csv");
    QFile::remove(destination);
    QFile::remove(keptBeside);
    const QByteArray earlier = "NAME,an earlier export\r\n";
    if (earlierExport) {
        QFile f(destination);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    // Labels of an earlier run, which a deletion resets.
    main_->lblDestination()->show();
    main_->lblDestinationFilePath()->setText(QStringLiteral("/earlier.cax"));

    // Cancel is clicked as soon as the running conversion lets events in.
    int openDuringRun = 0;
    // A timer of zero fires the first time the conversion processes events, so this code runs
    // inside the click() below. It has to be set up before that click.
    QTimer::singleShot(0, main_, [&] {
        ProgressWindow* wait = main_->interaction().openProgressWindow();
        QVERIFY(wait);
        openDuringRun = sql::Database::openCount();
        // A second Convert while the first runs starts nothing.
        main_->cmdConvert()->click();
        wait->cmdCancel()->click();
    });
    QStringList answers{deleteIt ? QStringLiteral("yes") : QStringLiteral("no")};
    // Answers are used in the order the boxes appear, and the overwrite question comes before the
    // run, so its "yes" goes in front of the answer to the delete question.
    if (earlierExport) answers.prepend(QStringLiteral("yes"));  // to "Overwrite file"
    ModalAnswerer answerer(answers);
    main_->cmdConvert()->click();

    // The overwrite question is cut off here, so the same positions serve every row: first the
    // delete question, then, after "no", the message naming the kept file.
    const QList<ModalAnswerer::Seen> seen = answerer.seen.mid(earlierExport ? 1 : 0);
    const QString kept = earlierExport ? keptBeside : destination;
    QCOMPARE(seen.size(), deleteIt ? 1 : 2);
    QCOMPARE(seen[0].title, QStringLiteral("Delete Incomplete File"));
    QCOMPARE(seen[0].text,
             QStringLiteral("The new file doesn't contain all the records yet.\nDo you want to delete the new file? "));
    QCOMPARE(seen[0].icon, QMessageBox::Question);
    if (!deleteIt) {
        QString said = QStringLiteral("The incomplete file was kept as %1.").arg(QDir::toNativeSeparators(kept));
        if (earlierExport) said += QStringLiteral("\nThe earlier file %1 is as it was.").arg(QDir::toNativeSeparators(destination));
        QCOMPARE(seen[1].text, said);
    }
    // The run's connection was open, and is closed.
    QCOMPARE(openDuringRun, 1);
    // The connection must be closed after a cancel too; one left open would keep the source file
    // in use.
    QCOMPARE(sql::Database::openCount(), 0);
    QVERIFY(!main_->interaction().openProgressWindow());
    QCOMPARE(QFile::exists(kept), !deleteIt);
    // Although overwriting was agreed to, the earlier export is unchanged byte for byte: a run
    // that did not finish must not replace it, and its part goes under the "(incomplete)" name.
    if (earlierExport) QCOMPARE(test::readFile(destination), earlier);
    QCOMPARE(main_->lblDestination()->isVisible(), !deleteIt);
    QCOMPARE(main_->lblDestinationFilePath()->text(), deleteIt ? QString() : QDir::toNativeSeparators(kept));
    // No completion message after a cancel.
    for (const QString& text : answerer.texts()) QVERIFY(!text.startsWith(QStringLiteral("Operation completed")));
}

void GuiMainTest::cancelWithTheWindowLeftOpen_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fileExists");  // the run had started its new file
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes, file started") << "yes" << true << true;
    // With no output started there is nothing to delete. "Yes" then leaves the labels as they
    // were, which is why deleted is false here.
    QTest::newRow("yes, no file yet") << "yes" << false << false;
    QTest::newRow("no: the incomplete file is kept") << "no" << true << false;
}

void GuiMainTest::cancelWithTheWindowLeftOpen()
{
    // A converter that ended early left the progress window open; Cancel
    // then runs the whole cancel procedure at once.
    QFETCH(QString, answer);
    QFETCH(bool, fileExists);
    QFETCH(bool, deleted);
    const QString destination = work_.filePath("left over.cax");
    QFile::remove(destination);
    // The state is a reference to the window's own. Putting an open output file into it makes the
    // window look as if a run had stopped halfway.
    ConversionState& state = main_->state();
    if (fileExists) {
        state.output = std::make_shared<OutputFile>(destination);
        QVERIFY(state.output->open());
    }
    main_->request().destinationPath = destination;
    main_->lblDestination()->show();
    main_->lblDestinationFilePath()->setText(destination);

    main_->interaction().progressShow();
    ModalAnswerer answerer({answer});
    // No conversion is running that could notice the cancel, so the click itself asks, deletes or
    // keeps the file and resets the labels before it returns.
    main_->interaction().openProgressWindow()->cmdCancel()->click();
    const bool kept = fileExists && !deleted;
    QCOMPARE(answerer.seen.size(), kept ? 2 : 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Delete Incomplete File"));
    if (kept) QCOMPARE(answerer.seen[1].text, QStringLiteral("The incomplete file was kept as %1.").arg(destination));
    QCOMPARE(QFile::exists(destination), fileExists && !deleted);
    // The output is released in every row, whether its file was deleted or kept. If it stayed, the
    // next run would find the remains of this one.
    QVERIFY(!state.output);
    QCOMPARE(main_->lblDestination()->isVisible(), !deleted);
    QCOMPARE(main_->lblDestinationFilePath()->text(), deleted ? QString() : destination);
    QVERIFY(!main_->interaction().openProgressWindow());
}

void GuiMainTest::closeBoxAsksNothing()
{
    ConversionState& state = main_->state();
    main_->request().destinationPath = makeHerd("close box.cax", 3);
    state.output = std::make_shared<OutputFile>(main_->request().destinationPath);
    QVERIFY(state.output->open());
    main_->interaction().progressShow();
    ModalAnswerer answerer;
    // close() stands for the box in the title bar. In contrast to Cancel it hides the progress
    // display without touching the run: no question, and the output stays open.
    main_->interaction().openProgressWindow()->close();
    QCoreApplication::processEvents();
    QVERIFY(answerer.seen.isEmpty());
    // Nothing was cancelled: the new file is still being built.
    QVERIFY(state.output && state.output->isOpen());
    QVERIFY(QFile::exists(main_->request().destinationPath));
    QVERIFY(!main_->interaction().openProgressWindow());
    // No run will finish this output, so it is released here by hand before cleanup deletes the
    // window.
    state.output.reset();
}

void GuiMainTest::closingTheMainWindowClosesTheProgressWindow()
{
    main_->interaction().progressShow();
    // The progress window may be hidden or deleted when the main window closes; the QPointer lets
    // the check below accept both.
    QPointer<ProgressWindow> wait = main_->interaction().openProgressWindow();
    QVERIFY(wait);
    main_->close();
    QVERIFY(!wait || !wait->isVisible());
}

void GuiMainTest::askForEmptyCavDatabase_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("programBeside");
    QTest::addColumn<QString>("result");       // "picked" or empty
    QTest::addColumn<QString>("notFoundMessage");
    QTest::addColumn<bool>("started");
    const QString notFound =
        QStringLiteral("Unable to find Pedimora program on this computer.\nInstall Pedimora from herds.example and try again.");
    // PICKED is a placeholder. The rows are built without the path, which the test puts in before
    // the answers are used.
    QTest::newRow("yes, then a file") << QStringList{"yes", "file:PICKED"} << false << "picked" << "" << false;
    QTest::newRow("yes, then cancel") << QStringList{"yes", "cancel"} << false << "" << "" << false;
    QTest::newRow("no, program beside") << QStringList{"no"} << true << "" << "" << true;
    QTest::newRow("no, no program") << QStringList{"no"} << false << "" << notFound << false;
}

void GuiMainTest::askForEmptyCavDatabase()
{
    QFETCH(QStringList, answers);
    QFETCH(bool, programBeside);
    QFETCH(QString, result);
    QFETCH(QString, notFoundMessage);
    QFETCH(bool, started);

    QTemporaryDir programs, applications;
    const QString marker = programs.filePath("started");
    if (programBeside) {
        // A stand-in for the breeding program that says it ran; a copy in
        // the applications folder must not be the one started.
        for (const QString& dir : {programs.path(), applications.path() + "/pedimora"}) {
            // Each script writes its own folder into the same marker file, so the marker's content
            // tells which of the two was started.
            QDir().mkpath(dir);
            QFile script(dir + "/pedimora");
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(dir, marker).toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
    }
    // Both places searched are temporary folders, so a program really installed on the computer
    // cannot change the result.
    main_->setProgramFolders(programs.path(), applications.path());
    main_->request().settings.vendorWebSite = QStringLiteral("herds.example");

    const QString picked = work_.filePath("empty.cav");
    QFile cav(picked);
    QVERIFY(cav.open(QIODevice::WriteOnly));
    cav.close();
    for (QString& a : answers) a.replace(QLatin1String("PICKED"), picked);
    // The folder has to exist for the file dialog to start in it, as checked for the "yes" rows.
    QDir().mkpath(home_.path() + "/Documents/Pedimora");

    ModalAnswerer answerer(answers);
    const QString chosen = main_->askForEmptyCavDatabase();
    QCOMPARE(chosen, result == QLatin1String("picked") ? QDir::toNativeSeparators(picked) : QString());
    QVERIFY(!answerer.seen.isEmpty());
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Find database"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral(
        "The converter cannot create a Pedimora database. Use your Pedimora program to create a new empty database "
        "(don't worry about entering settings). \nIf you have already done this click YES to continue.")));
    if (answers.first() == QLatin1String("yes")) {
        // After "yes" the second box is the file dialog, whose filter the answerer notes as its
        // text.
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[1].title, QStringLiteral("Select a Pedimora data file"));
        QCOMPARE(answerer.seen[1].text, QStringLiteral("Old Pedimora Database (*.cav)"));
        QCOMPARE(answerer.seen[1].folder, home_.path() + "/Documents/Pedimora");
    } else if (!notFoundMessage.isEmpty()) {
        QCOMPARE(answerer.seen.size(), 2);
        QCOMPARE(answerer.seen[1].text, notFoundMessage);
    } else {
        QCOMPARE(answerer.seen.size(), 1);
    }
    if (started) {
        // The program runs as a process of its own and may write its marker after the function has
        // returned, so the test waits for it.
        QTRY_VERIFY(QFile::exists(marker));
        // A second wait is needed: the shell creates the file when it sets up the redirection and
        // fills it a moment later, so the file can exist while still empty.
        QTRY_COMPARE(test::readFile(marker).trimmed(), programs.path().toUtf8());
    }
}

void GuiMainTest::cavDestinationDeclinedStillRuns()
{
    // A driver that writes is registered under the name the settings give.
    writeSettings(QStringLiteral("vendorWebSite=herds.example\ncavConnectionString=\"%1\"")
                      .arg(test::OdbcSandbox::standInConnectionString()));
    // An empty folder serves for both places, so no program is found and the message about it must
    // follow the "no".
    QTemporaryDir nowhere;
    main_->setProgramFolders(nowhere.path(), nowhere.path());
    // The path of an earlier run is put in on purpose. It must be emptied when no database is
    // chosen, or the converter could take that file for its destination.
    main_->request().destinationPath = QStringLiteral("/earlier/run.cax");
    choose(main_->optFromRsd(), main_->optToCav());
    const QString source = makeHerd("to cav.cax", 3);
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer({QStringLiteral("no")});
    main_->cmdConvert()->click();
    QVERIFY(answerer.seen.size() >= 2);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Find database"));
    QVERIFY(answerer.seen[1].text.startsWith(QStringLiteral("Unable to find Pedimora program on this computer.")));
    // The converter ran with no database named and filled nothing.
    QVERIFY(answerer.texts().constLast().startsWith(QStringLiteral("No CAV database was chosen to fill.")));
    QCOMPARE(main_->request().sourcePath, source);
    QCOMPARE(main_->request().destinationPath, QString());
    QVERIFY(!main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
}

void GuiMainTest::cavDriverThatCannotWriteIsNamedAtOnce_data()
{
    QTest::addColumn<QString>("connection");  // cavConnectionString; empty: the default
    QTest::addColumn<QString>("says");
    QTest::addColumn<QString>("guideAnchor");
    QTest::newRow("only the read-only driver under the default name")
        << QString() << "is the mdbtools driver (libmdbodbc.so), which only reads Access files" << "access-driver-linux";
    QTest::newRow("no driver of that name") << "DRIVER={Nonesuch Access Driver};DBQ=%PATH%;"
                                            << "No ODBC driver named \"Nonesuch Access Driver\" is registered"
                                            << "access-driver";
}

void GuiMainTest::cavDriverThatCannotWriteIsNamedAtOnce()
{
    QFETCH(QString, connection);
    QFETCH(QString, says);
    QFETCH(QString, guideAnchor);
    // The window was built in init with a driver that writes, so the option can still be chosen
    // here. The refusal comes from Convert, which looks at the driver again.
    writeSettings(connection.isEmpty() ? QString() : QStringLiteral("cavConnectionString=\"%1\"").arg(connection));
    choose(main_->optFromRsd(), main_->optToCav());
    main_->txtFilePath()->setText(makeHerd("to read-only.cax", 2));
    // Help first (the guide opens at the driver's section), then OK.
    ModalAnswerer answerer({QStringLiteral("button:&Help")});
    main_->cmdConvert()->click();
    // Said before any question or file dialog.
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Cannot fill a CAV database"));
    QVERIFY2(answerer.seen[0].text.contains(says), qPrintable(answerer.seen[0].text));
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("Microsoft Access driver")));
    QVERIFY(HelpWindow::openWindow());
    QCOMPARE(HelpWindow::openWindow()->browser()->source().fragment(), guideAnchor);
    QVERIFY(!main_->lblDestination()->isVisible());
    // From then on the choice is not offered, nor remembered.
    QVERIFY(!main_->optToCav()->isEnabled() && !main_->optToCav()->isChecked());
    QVERIFY(main_->lblCavUnavailable()->isVisible());
    QCOMPARE(main_->toFileType(), QString());
    QCOMPARE(WindowChoices::load().to, QString());
}

void GuiMainTest::onlineHelp_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("browserTakesAddresses");
    QTest::addColumn<QString>("opened");    // the address opened; "page" for the help page; empty: none
    QTest::addColumn<QByteArray>("page");   // what the page holds
    QTest::addColumn<QString>("message");   // what the window says; empty: nothing

    const QByteArray herdsPage =
        "<head><meta http-equiv= 'refresh' content='0; URL=http://herds.example/converter_help.htm'></head>";
    const QString refused = QStringLiteral("The online help was not opened: the setting vendorWebSite holds \"%1\"");
    QTest::newRow("host name") << "herds.example" << true << "http://herds.example/converter_help.htm"
                               << QByteArray() << "";
    QTest::newRow("https address") << "https://herds.example/help/" << true << "https://herds.example/help/"
                                   << QByteArray() << "";
    QTest::newRow("address with spaces, encoded") << "https://herds.example/our help" << true
                                                  << "https://herds.example/our%20help" << QByteArray() << "";
    QTest::newRow("script tag") << "<script>alert(1)</script>" << true << "" << QByteArray()
                                << refused.arg("<script>alert(1)</script>");
    QTest::newRow("javascript:") << "javascript:alert(1)" << true << "" << QByteArray()
                                 << refused.arg("javascript:alert(1)");
    // Only web addresses are opened; a setting with another scheme is quoted in the message and
    // goes no further.
    QTest::newRow("file:") << "file:///etc/passwd" << true << "" << QByteArray() << refused.arg("file:///etc/passwd");
    QTest::newRow("no browser: the page") << "herds.example" << false << "page" << herdsPage << "";
    // The address is written into an attribute quoted with apostrophes, so an apostrophe in it
    // must become &#39; or it would end the attribute early. The angle brackets come out
    // percent-encoded.
    QTest::newRow("no browser: apostrophe and tag escaped")
        << "https://herds.example/x'onload='alert(1)'<b>" << false << "page"
        << QByteArray("<head><meta http-equiv= 'refresh' content='0; URL=https://herds.example/"
                      "x&#39;onload=&#39;alert(1)&#39;%3Cb%3E'></head>")
        << "";
}

// The vendor's address is opened itself; only where no browser takes it is
// a page written, into a private folder of its own, never through a link
// planted in the working folder or the temporary folder.
void GuiMainTest::onlineHelp()
{
    QFETCH(QString, setting);
    QFETCH(bool, browserTakesAddresses);
    QFETCH(QString, opened);
    QFETCH(QByteArray, page);
    QFETCH(QString, message);
    QTemporaryDir folder, temporary, elsewhere;
    const QString previous = QDir::currentPath();
    const bool tmpWasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    // The guard is set up before anything is changed and also runs when a check returns early. An
    // unset TMPDIR is not the same as an empty one, hence the flag and the two ways of restoring
    // it.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(previous);
        tmpWasSet ? qputenv("TMPDIR", tmp) : qunsetenv("TMPDIR");
        for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urls_, "open");
    });
    QDir::setCurrent(folder.path());
    qputenv("TMPDIR", temporary.path().toUtf8());
    if (!browserTakesAddresses) {
        // A handler that cannot be called: no program takes web addresses.
        for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "noSuchSlot");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noSuchSlot")));
    }
    const QString target = elsewhere.filePath("target.txt");
    {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a page") == 10);
    }
    const QString name = QStringLiteral("Pedimora Converter Help.htm");
    // Both links carry the page's name and lead to a file elsewhere. Writing the page under that
    // name in either folder would follow the link and change the target, which is compared further
    // down.
    QVERIFY(QFile::link(target, folder.filePath(name)));
    QVERIFY(QFile::link(target, temporary.filePath(name)));

    ModalAnswerer answerer;
    const bool shown = main_->openOnlineHelp(setting);
    QCOMPARE(shown, !opened.isEmpty());
    QCOMPARE(answerer.texts().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) QVERIFY2(answerer.texts().value(0).startsWith(message), qPrintable(answerer.texts().value(0)));
    QCOMPARE(test::readFile(target), QByteArray("not a page"));
    // The link is the one entry allowed in the working folder, so a page written there under
    // another name would be noticed too.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
    if (opened.isEmpty()) {
        QVERIFY(urls_.opened.isEmpty());
    } else if (opened != QLatin1String("page")) {
        QCOMPARE(urls_.opened, QList<QUrl>{QUrl(opened)});
        // Comparing the encoded form as well pins the exact characters: the space must go out as
        // %20, which a comparison of two QUrl objects does not spell out.
        QCOMPARE(urls_.opened[0].toEncoded(), opened.toUtf8());
    } else {
        QCOMPARE(urls_.opened.size(), 1);
        const QString written = urls_.opened[0].toLocalFile();
        QCOMPARE(QFileInfo(written).fileName(), name);
        QVERIFY(!QFileInfo(written).isSymLink());
        QCOMPARE(test::readFile(written), page);
        // The page lies in a folder of its own, directly inside the temporary folder, and neither
        // the group nor others have a right to that folder.
        const QFileInfo pageFolder(QFileInfo(written).path());
        QCOMPARE(pageFolder.dir().path(), temporary.path());
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther;
        QCOMPARE(pageFolder.permissions() & others, QFile::Permissions());
    }
}

void GuiMainTest::helpFileOpensTheGuide()
{
    // With empty settings there is no vendor address, which shows that the guide does not depend
    // on one.
    writeSettings(QString());
    ModalAnswerer answerer;
    QVERIFY(main_->showHelp());
    QVERIFY(answerer.seen.isEmpty());
    // No address reached the desktop: the guide opens in the program's own window, not in a
    // browser.
    QVERIFY(urls_.opened.isEmpty());
    HelpWindow* help = HelpWindow::openWindow();
    QVERIFY(help && help->isVisible());
    QVERIFY(help->browser()->source().path().endsWith(QStringLiteral("/guide.html")));
    QCOMPARE(help->browser()->source().fragment(), QStringLiteral("contents"));
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("What to do after each message")));
}

void GuiMainTest::seeHelpMessagesLeadToTheGuide()
{
    // A source that cannot be opened: the message has a Help button.
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(work_.filePath("no such herd.cax"));
    ModalAnswerer answerer({QStringLiteral("button:&Help")});
    main_->cmdConvert()->click();
    QCOMPARE(answerer.texts().value(0), QStringLiteral("Cannot open database.\n%1\nThe file does not exist.")
                                            .arg(QDir::toNativeSeparators(work_.filePath("no such herd.cax"))));
    QVERIFY(answerer.seen[0].buttons.contains(QStringLiteral("&Help")));
    HelpWindow* help = HelpWindow::openWindow();
    QVERIFY(help && help->isVisible());
    // The message leads to the section about itself, not to the table of contents that showHelp
    // opens at. The anchor has to exist under this name in the guide.
    QCOMPARE(help->browser()->source().fragment(), QStringLiteral("error-cannot-open-database"));
    // The box waited for its OK after Help, and the guide outlived it.
    QCOMPARE(answerer.seen.size(), 2);
    // With the main window as its parent, the guide would be deleted along with it.
    QVERIFY(!help->parentWidget());
}

QTEST_MAIN(GuiMainTest)
#include "tst_gui_main.moc"
