// The main window: option handlers and pictures, Browse, the dispatch's
// messages, conversions run from the window with Cancel, the CAV target,
// the help page and dropped files.

#include "gui/app_system.h"
#include "gui/frm_main.h"
#include "gui/frm_wait.h"
#include "gui/images.h"
#include "gui/picture_area.h"
#include "gui/window_interaction.h"
#include "modal_answerer.h"
#include "rsd_fixtures.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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
    void open(const QUrl& url) { opened << url; }
};

class GuiMainTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    void init();
    void cleanup();

    void picturesAtOpen();
    void optionsMovePicturesAndEmptyThePath_data();
    void optionsMovePicturesAndEmptyThePath();
    void browseRefusedBeforeBothOptions_data();
    void browseRefusedBeforeBothOptions();
    void browseOffersTheSourceFileType_data();
    void browseOffersTheSourceFileType();
    void dispatchMessages_data();
    void dispatchMessages();
    void csvDestinationHiddenWhenMatewellIsInstalled_data();
    void csvDestinationHiddenWhenMatewellIsInstalled();
    void droppedFileFillsThePath();

    void rsdToCsvFromTheWindow();
    void csvToRsdAndBackFromTheWindow();
    void cancelDuringConversion_data();
    void cancelDuringConversion();
    void cancelWithTheWindowLeftOpen_data();
    void cancelWithTheWindowLeftOpen();
    void closeBoxAsksNothing();
    void closingTheMainWindowClosesTheProgressWindow();

    void makeCavFile_data();
    void makeCavFile();
    void cavDestinationDeclinedStillRuns();
    void helpPageWrittenAndOpened();
    void helpPageGoesToTheTemporaryFolderWhenItCannotBeWritten();
    void helpWithoutWebSiteSaysSo();

private:
    void writeSettings(const QString& lines);
    // Selects the two options through their buttons.
    void choose(QRadioButton* from, QRadioButton* to);
    QString makeHerd(const QString& name, int animals);

    QTemporaryDir home_;
    QTemporaryDir work_;
    frmMain* main_ = nullptr;
    UrlRecorder urls_;
};

void GuiMainTest::initTestCase()
{
    QVERIFY(home_.isValid() && work_.isValid());
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls_, "open");
}

void GuiMainTest::init()
{
    urls_.opened.clear();
    writeSettings(QStringLiteral("vendorWebSite=herds.example"));
    main_ = new frmMain;
    main_->show();
}

void GuiMainTest::cleanup()
{
    delete main_;
    main_ = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiMainTest::writeSettings(const QString& lines)
{
    QDir().mkpath(home_.path() + "/config/Pedimora");
    QFile ini(home_.path() + "/config/Pedimora/pedimora-converter.conf");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(lines.toUtf8());
}

void GuiMainTest::choose(QRadioButton* from, QRadioButton* to)
{
    if (from) from->click();
    if (to) to->click();
}

QString GuiMainTest::makeHerd(const QString& name, int animals)
{
    const QString path = work_.filePath(name);
    QFile::remove(path);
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
    QCOMPARE(main_->cvFromCav()->x(), frmMain::p3);
    for (PictureArea* p : {main_->cvFromCSV(), main_->cvFromWindows(), main_->cvFromMac(), main_->cvFromLinux()})
        QCOMPARE(p->x(), frmMain::p0);
    // The destination row starts out of sight, right of the window.
    for (PictureArea* p : {main_->cvToCSV(), main_->cvToWindows(), main_->cvToMac(), main_->cvToLinux(), main_->cvToCav()})
        QVERIFY(p->x() > 594);
    QCOMPARE(main_->cvArrow()->pos(), QPoint(280, 139));
    QVERIFY(!main_->cvArrow()->picture().isNull());
    QVERIFY(main_->lblDestination()->isHidden());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
}

void GuiMainTest::optionsMovePicturesAndEmptyThePath_data()
{
    QTest::addColumn<QString>("option");
    // Left positions of csv, windows, mac, linux, pedimora in the row.
    QTest::addColumn<QList<int>>("row");
    QTest::addColumn<QString>("kind");
    QTest::newRow("from csv") << "optFromCsv" << QList<int>{236, -50, -50, -50, -50} << "csv";
    QTest::newRow("from rsd") << "optFromRsd" << QList<int>{-50, 166, 201, 236, -50} << "rsd";
    QTest::newRow("from cav") << "optFromCav" << QList<int>{-50, -50, -50, -50, 236} << "cav";
    QTest::newRow("to csv") << "optToCsv" << QList<int>{334, -50, -50, -50, -50} << "csv";
    QTest::newRow("to rsd") << "optToRsd" << QList<int>{-50, 334, 369, 404, -50} << "rsd";
    QTest::newRow("to cav") << "optToCav" << QList<int>{-50, -50, -50, -50, 334} << "cav";
}

void GuiMainTest::optionsMovePicturesAndEmptyThePath()
{
    QFETCH(QString, option);
    QFETCH(QList<int>, row);
    QFETCH(QString, kind);
    const bool from = option.startsWith(QLatin1String("optFrom"));
    // Another option of the same group first, so the move is seen.
    (from ? main_->optFromRsd() : main_->optToRsd())->click();
    main_->txtFilePath()->setText(QStringLiteral("/herd/goats.csv"));
    main_->findChild<QRadioButton*>(option)->click();
    QCOMPARE(main_->txtFilePath()->text(), QString());
    const QList<PictureArea*> pictures =
        from ? QList<PictureArea*>{main_->cvFromCSV(), main_->cvFromWindows(), main_->cvFromMac(), main_->cvFromLinux(),
                                   main_->cvFromCav()}
             : QList<PictureArea*>{main_->cvToCSV(), main_->cvToWindows(), main_->cvToMac(), main_->cvToLinux(),
                                   main_->cvToCav()};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(pictures[i]->x(), row[i]);
        QCOMPARE(pictures[i]->y(), 139);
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
    QTest::newRow("csv") << "optFromCsv" << "Select a csv file" << "CSV Files (*.csv *.txt)" << "goats.csv";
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
    f.close();
    main_->findChild<QRadioButton*>(from)->click();
    main_->optToCav()->click();

    ModalAnswerer answerer({QStringLiteral("cancel"), QStringLiteral("file:") + path});
    main_->cmdBrowse()->click();
    QCOMPARE(main_->txtFilePath()->text(), QString());  // cancelled: nothing changes
    main_->cmdBrowse()->click();
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[1].title, title);
    QCOMPARE(answerer.seen[1].text, filter);
    QCOMPARE(main_->txtFilePath()->text(), QDir::toNativeSeparators(path));

    // A new destination option discards the chosen file.
    main_->optToRsd()->click();
    QCOMPARE(main_->txtFilePath()->text(), QString());
}

void GuiMainTest::dispatchMessages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("labelsShown");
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
    main_->txtFilePath()->setText(path);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    QCOMPARE(answerer.texts(), QStringList{message});
    QCOMPARE(main_->lblDestination()->isVisible(), labelsShown);
    // No run before: the label shows the empty destination.
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
    QCOMPARE(main_->state().sourcePath, labelsShown ? path : QString());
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
    QDir(folder).removeRecursively();
    if (installed) {
        QVERIFY(QDir().mkpath(folder));
        QFile sdf(folder + "/database.sdf");
        QVERIFY(sdf.open(QIODevice::WriteOnly));
    }
    frmMain window;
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
    refused.ignore();
    QApplication::sendEvent(main_, &refused);
    QVERIFY(!refused.isAccepted());
}

void GuiMainTest::rsdToCsvFromTheWindow()
{
    const QString source = makeHerd("window herd.cax", 30);
    const QString expected = work_.filePath("window herd( tree ).csv");
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer;
    main_->cmdConvert()->click();
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Operation completed")});
    const QByteArray csv = test::readFile(expected);
    QCOMPARE(csv.count("\r\n"), 31);
    QVERIFY(csv.contains("Animal 30,"));
    QVERIFY(main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(expected));
    QVERIFY(!main_->interaction().openWaitWindow());
    QVERIFY(!main_->interaction().running());
}

void GuiMainTest::csvToRsdAndBackFromTheWindow()
{
    const QString csv = work_.filePath("round trip.csv");
    QFile file(csv);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Name,Sex,Father,Mother\r\nBilly,M,,\r\nDaisy,F,,\r\nKid,F,Billy,Daisy\r\n");
    file.close();
    const QString cax = work_.filePath("round trip.cax");
    QFile::remove(cax);

    choose(main_->optFromCsv(), main_->optToRsd());
    main_->txtFilePath()->setText(csv);
    {
        ModalAnswerer answerer;
        main_->cmdConvert()->click();
        QVERIFY2(answerer.texts().contains(QStringLiteral("Operation completed")), qPrintable(answerer.texts().join('|')));
    }
    QVERIFY(QFile::exists(cax));
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(cax));

    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(cax);
    {
        ModalAnswerer answerer;
        main_->cmdConvert()->click();
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("Operation completed")});
    }
    const QString back = work_.filePath("round trip( tree ).csv");
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(back));
    const QByteArray exported = test::readFile(back);
    QVERIFY2(exported.contains("\r\nKid,,,female,,,Billy,Daisy,"), exported.constData());
}

void GuiMainTest::cancelDuringConversion_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("Yes: the file goes, the labels reset") << true;
    QTest::newRow("No: the file stays and is shown") << false;
}

void GuiMainTest::cancelDuringConversion()
{
    QFETCH(bool, deleteIt);
    const QString source = makeHerd("cancelled herd.cax", 200);
    const QString destination = work_.filePath("cancelled herd( tree ).csv");
    choose(main_->optFromRsd(), main_->optToCsv());
    main_->txtFilePath()->setText(source);
    // Labels of an earlier run, which a deletion resets.
    main_->lblDestination()->show();
    main_->lblDestinationFilePath()->setText(QStringLiteral("/earlier.cax"));

    // Cancel is clicked as soon as the running conversion lets events in.
    std::shared_ptr<sql::Database> connection;
    QTimer::singleShot(0, main_, [&] {
        frmWait* wait = main_->interaction().openWaitWindow();
        QVERIFY(wait);
        connection = main_->state().rsdDb;
        // A second Convert while the first runs starts nothing.
        main_->cmdConvert()->click();
        wait->cmdCancel()->click();
    });
    ModalAnswerer answerer({deleteIt ? QStringLiteral("yes") : QStringLiteral("no")});
    main_->cmdConvert()->click();

    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Delete Incomplete File"));
    QCOMPARE(answerer.seen[0].text,
             QStringLiteral("The new file doesn't contain all the records yet.\nDo you want to delete the new file? "));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    QVERIFY(connection);
    QVERIFY(!connection->isOpen());
    QVERIFY(!main_->interaction().openWaitWindow());
    QCOMPARE(QFile::exists(destination), !deleteIt);
    QCOMPARE(main_->lblDestination()->isVisible(), !deleteIt);
    QCOMPARE(main_->lblDestinationFilePath()->text(), deleteIt ? QString() : QDir::toNativeSeparators(destination));
    // No completion message after a cancel.
    QVERIFY(!answerer.texts().contains(QStringLiteral("Operation completed")));
}

void GuiMainTest::cancelWithTheWindowLeftOpen_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fileExists");  // the run had started its new file
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes, file started") << "yes" << true << true;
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
    const QString source = makeHerd("open herd.cax", 3);
    const QString destination = work_.filePath("left over.cax");
    QFile::remove(destination);
    ConversionState& state = main_->state();
    if (fileExists) {
        state.output = std::make_shared<OutputFile>(destination);
        QVERIFY(state.output->open());
    }
    state.destinationPath = destination;
    state.rsdPath = source;
    QVERIFY(connectData(state, main_->interaction()));
    main_->lblDestination()->show();
    main_->lblDestinationFilePath()->setText(destination);

    main_->interaction().progressShow();
    ModalAnswerer answerer({answer});
    main_->interaction().openWaitWindow()->cmdCancel()->click();
    QCOMPARE(answerer.seen.size(), 1);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Delete Incomplete File"));
    QVERIFY(!state.rsdDb->isOpen());
    QCOMPARE(QFile::exists(destination), fileExists && !deleted);
    QVERIFY(!state.output);
    QCOMPARE(main_->lblDestination()->isVisible(), !deleted);
    QCOMPARE(main_->lblDestinationFilePath()->text(), deleted ? QString() : destination);
    QVERIFY(!main_->interaction().openWaitWindow());
}

void GuiMainTest::closeBoxAsksNothing()
{
    ConversionState& state = main_->state();
    state.rsdPath = makeHerd("close box.cax", 3);
    state.destinationPath = state.rsdPath;
    QVERIFY(connectData(state, main_->interaction()));
    main_->interaction().progressShow();
    ModalAnswerer answerer;
    main_->interaction().openWaitWindow()->close();
    QCoreApplication::processEvents();
    QVERIFY(answerer.seen.isEmpty());
    QVERIFY(state.rsdDb->isOpen());
    QVERIFY(QFile::exists(state.destinationPath));
    QVERIFY(!main_->interaction().openWaitWindow());
}

void GuiMainTest::closingTheMainWindowClosesTheProgressWindow()
{
    main_->interaction().progressShow();
    QPointer<frmWait> wait = main_->interaction().openWaitWindow();
    QVERIFY(wait);
    main_->close();
    QVERIFY(!wait || !wait->isVisible());
}

void GuiMainTest::makeCavFile_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("programBeside");
    QTest::addColumn<QString>("result");       // "picked" or empty
    QTest::addColumn<QString>("notFoundMessage");
    QTest::addColumn<bool>("started");
    const QString notFound =
        QStringLiteral("Unable to find Pedimora program on this computer.\nInstall Pedimora from herds.example and try again.");
    QTest::newRow("yes, then a file") << QStringList{"yes", "file:PICKED"} << false << "picked" << "" << false;
    QTest::newRow("yes, then cancel") << QStringList{"yes", "cancel"} << false << "" << "" << false;
    QTest::newRow("no, program beside") << QStringList{"no"} << true << "" << "" << true;
    QTest::newRow("no, no program") << QStringList{"no"} << false << "" << notFound << false;
}

void GuiMainTest::makeCavFile()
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
            QDir().mkpath(dir);
            QFile script(dir + "/pedimora");
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho %1 > '%2'\n").arg(dir, marker).toUtf8());
            script.close();
            script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        }
    }
    main_->setProgramFolders(programs.path(), applications.path());
    main_->state().settings.vendorWebSite = QStringLiteral("herds.example");

    const QString picked = work_.filePath("empty.cav");
    QFile cav(picked);
    QVERIFY(cav.open(QIODevice::WriteOnly));
    cav.close();
    for (QString& a : answers) a.replace(QLatin1String("PICKED"), picked);
    QDir().mkpath(home_.path() + "/Documents/Pedimora");

    ModalAnswerer answerer(answers);
    const QString chosen = main_->makeCavFile();
    QCOMPARE(chosen, result == QLatin1String("picked") ? QDir::toNativeSeparators(picked) : QString());
    QVERIFY(!answerer.seen.isEmpty());
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Find database"));
    QCOMPARE(answerer.seen[0].icon, QMessageBox::Question);
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral(
        "The converter cannot create a Pedimora database. Use your Pedimora program to create a new empty database "
        "(don't worry about entering settings). \nIf you have already done this click YES to continue.")));
    if (answers.first() == QLatin1String("yes")) {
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
        QTRY_VERIFY(QFile::exists(marker));
        QTRY_COMPARE(test::readFile(marker).trimmed(), programs.path().toUtf8());
    }
}

void GuiMainTest::cavDestinationDeclinedStillRuns()
{
    QTemporaryDir nowhere;
    main_->setProgramFolders(nowhere.path(), nowhere.path());
    main_->state().destinationPath = QStringLiteral("/earlier/run.cax");
    choose(main_->optFromRsd(), main_->optToCav());
    const QString source = makeHerd("to cav.cax", 3);
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer({QStringLiteral("no")});
    main_->cmdConvert()->click();
    QVERIFY(answerer.seen.size() >= 2);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Find database"));
    QVERIFY(answerer.seen[1].text.startsWith(QStringLiteral("Unable to find Pedimora program on this computer.")));
    // The converter ran with no database named; the label shows that.
    QCOMPARE(main_->state().sourcePath, source);
    QCOMPARE(main_->state().destinationPath, QString());
    QVERIFY(main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QString());
}

void GuiMainTest::helpPageWrittenAndOpened()
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    const auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    QDir::setCurrent(folder.path());
    const QByteArray page =
        "<head><meta http-equiv= 'refresh' content='0; URL=http://herds.example/converter_help.htm'></head>";
    for (int i = 0; i < 2; ++i) {
        QVERIFY(main_->helpFileItem_Action());
        QCOMPARE(test::readFile(folder.filePath("Pedimora Converter Help.htm")), page);
    }
    QCOMPARE(urls_.opened.size(), 2);
    QCOMPARE(urls_.opened[1], QUrl::fromLocalFile(folder.filePath("Pedimora Converter Help.htm")));
}

void GuiMainTest::helpPageGoesToTheTemporaryFolderWhenItCannotBeWritten()
{
    QTemporaryDir temporary;
    const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray previous = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] { wasSet ? qputenv("TMPDIR", previous) : qunsetenv("TMPDIR"); });
    qputenv("TMPDIR", temporary.path().toUtf8());
    ModalAnswerer answerer;
    main_->launchWebpage(QStringLiteral("/no/such/folder/Pedimora Converter Help.htm"), QStringLiteral("<head></head>"));
    QVERIFY(answerer.seen.isEmpty());
    const QString fallback = temporary.filePath("Pedimora Converter Help.htm");
    QCOMPARE(urls_.opened, QList<QUrl>{QUrl::fromLocalFile(fallback)});
    QCOMPARE(test::readFile(fallback), QByteArray("<head></head>"));
}

void GuiMainTest::helpWithoutWebSiteSaysSo()
{
    writeSettings(QString());
    ModalAnswerer answerer;
    QVERIFY(main_->helpFileItem_Action());
    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY(answerer.seen[0].text.contains(QStringLiteral("vendorWebSite")));
    QVERIFY(urls_.opened.isEmpty());
}

QTEST_MAIN(GuiMainTest)
#include "tst_gui_main.moc"
