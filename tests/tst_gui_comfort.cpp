// The main window's comfort: text that reads in a light and a dark theme,
// the CAV destination offered only where it can be filled, the keyboard back
// in the window after every box, F1 / Ctrl+Q / Esc, ~ in Source, "New
// File:" and Check following the choice, Open Folder without a file
// manager.

#include "gui/about_window.h"
#include "gui/app_system.h"
#include "gui/csv_check_dialog.h"
#include "gui/help_window.h"
#include "gui/images.h"
#include "gui/main_window.h"
#include "gui/picture_area.h"
#include "gui/results_window.h"
#include "gui/splash_window.h"
#include "gui/window_parts.h"
#include "cav_test_support.h"
#include "modal_answerer.h"
#include "rsd_fixtures.h"
#include "stores/app_settings.h"

#include <QAbstractItemView>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

using namespace pedimora;
using pedimora::test::ModalAnswerer;

namespace {

// A dark theme as the desktops ship them: light text on a dark window.
QPalette darkPalette()
{
    // setColor without a colour group fills the active, inactive and disabled groups alike, so
    // each of these lines sets a role for a widget in whatever state. Roles left out, such as
    // Link, keep the value a default QPalette gives them.
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::WindowText, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x33, 0x33, 0x33));
    dark.setColor(QPalette::Text, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3A));
    dark.setColor(QPalette::ButtonText, QColor(0xE6, 0xE6, 0xE6));
    dark.setColor(QPalette::Highlight, QColor(0x3D, 0x7A, 0xD6));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x3A, 0x3A, 0x3A));
    dark.setColor(QPalette::ToolTipText, QColor(0xE6, 0xE6, 0xE6));
    // These two must come after the calls without a group, which would overwrite them. By the WCAG
    // formula grey 0x80 on the window's 0x2B gives about 3.6 and on the base's 0x1E about 4.2:
    // enough for the 3.0 asked of disabled text below, too little for the 4.5 asked of enabled
    // text.
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return dark;
}

// What the text of w is drawn on: the nearest widget (or window) that
// fills its background.
QColor backgroundBehind(const QWidget* w)
{
    // The walk starts at the parent, so a fill of the widget's own does not count. A window ends
    // the walk even if it sets no fill flag. For a label in a group box that fills nothing, the
    // answer is the window's colour; a widget without a parent gets an invalid colour.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
    return {};
}

// Every text of window's own labels, group titles, options, fields and lists against its
// background; "name: ratio" for each that reads badly.
QStringList poorContrasts(QWidget* window)
{
    QStringList poor;
    // findChildren goes down through all levels and also returns the contents of dialogs owned by
    // the window; comparing w->window() drops those. isVisibleTo drops widgets that are hidden in
    // the window, so a text must be shown before this call to be measured at all.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window)) continue;
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w) && !qobject_cast<QRadioButton*>(w)
            && !qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractItemView*>(w))
            continue;
        const bool enabled = w->isEnabled();
        // The group is named outright instead of taken from the widget's state, so the text colour
        // does not depend on whether the desktop has activated the window. isEnabled is also false
        // for a widget whose parent is disabled, and such text gets the lower limit.
        const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
        // Fields and lists draw their text on their own base.
        const bool field = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
        const QColor text = w->palette().color(group, field ? QPalette::Text : QPalette::WindowText);
        const QColor behind = field ? w->palette().color(group, QPalette::Base) : backgroundBehind(w);
        // Greyed-out text stands back, yet stays legible.
        const double needed = enabled ? 4.5 : 3.0;
        const double ratio = contrastRatio(text, behind);
        // An enabled label at 4.4 is reported, a disabled one at 3.6 is not. The message carries
        // both colours and the ratio, so a failing row shows which theme colour to look at.
        if (ratio < needed)
            poor << QStringLiteral("%1 (%2 on %3): %4").arg(w->objectName(), text.name(), behind.name()).arg(ratio);
    }
    return poor;
}

}  // namespace

// Qt Test runs init and cleanup around every data row, so each row starts with a new window and a
// rewritten settings file. The two folders live as long as the test object: files made by one row
// are still there in the next, and rows that need a name free remove it first.
class GuiComfortTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void contrastRatioOfKnownPairs_data();
    void contrastRatioOfKnownPairs();
    void textReadsInEveryTheme_data();
    void textReadsInEveryTheme();

    void cavDestinationOfferedOnlyWhereItCanBeFilled_data();
    void cavDestinationOfferedOnlyWhereItCanBeFilled();

    void keyboardBackInTheWindowAfterEveryBox_data();
    void keyboardBackInTheWindowAfterEveryBox();
    void f1OpensHelpEscapeClosesItCtrlQQuits();

    void homeFolderExpanded_data();
    void homeFolderExpanded();
    void homeFolderInSource();
    void newFileClearedWhenTheChoiceChanges_data();
    void newFileClearedWhenTheChoiceChanges();
    void checkOnlyWhereItApplies_data();
    void checkOnlyWhereItApplies();
    void openFolderSaysWhenItCannot();

private:
    void writeSettings(const QString& lines);
    QString makeHerd(const QString& name);
    QString makeCsv(const QString& name, const QByteArray& bytes);
    // A finished RSD to CSV run from the window: "New File:" shows its file.
    void completeARun();

    QTemporaryDir home_;
    QTemporaryDir work_;
    // One registry per process (unixODBC reads its folder once): the
    // stand-in that writes, and the read-only driver under the Access
    // driver's name.
    test::OdbcSandbox odbc_;
    QPalette theme_;
    // Some tests delete the window and build another under different settings, or leave this null.
    // cleanup deletes whatever it holds, so a test that deletes the window must assign a new one
    // or null before it can return.
    MainWindow* main_ = nullptr;
};

void GuiComfortTest::initTestCase()
{
    // A failure here keeps Qt Test from running the test functions at all, which would otherwise
    // work in folders that do not exist.
    QVERIFY(home_.isValid() && work_.isValid() && odbc_.isValid());
    // Both variables must be set before the first window is built: the settings file that
    // writeSettings makes lies under this config folder, and QDir::homePath follows HOME on Unix.
    // Set later, the tests would meet the settings and home folder of whoever runs them.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
    addHelpFolder(QStringLiteral(PEDIMORA_GUIDE_FOLDER));
    theme_ = QApplication::palette();
}

void GuiComfortTest::init()
{
    writeSettings(QStringLiteral("cavConnectionString=\"%1\"").arg(test::OdbcSandbox::standInConnectionString()));
    main_ = new MainWindow;
    main_->show();
    // The tests send keys and ask for the active window and the focus widget, which mean nothing
    // until the window is active.
    QVERIFY(QTest::qWaitForWindowActive(main_));
}

void GuiComfortTest::cleanup()
{
    // The help window is deleted on its own because deleting the main window does not take it
    // along. Without this a guide opened in one test would still be found by openWindow in the
    // next.
    if (HelpWindow* help = HelpWindow::openWindow()) delete help;
    delete main_;
    main_ = nullptr;
    // This reaches windows that no test owns, such as the splash and about instances. Closing may
    // only schedule a deletion, and no event loop runs between two tests, so the deferred
    // deletions are carried out by hand on the next line.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The palette and the URL handler belong to the whole process. A dark row would otherwise
    // darken the windows of later rows, and the handler of the last test would go on pointing at
    // an object local to that test.
    QApplication::setPalette(theme_);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void GuiComfortTest::writeSettings(const QString& lines)
{
    // The folder and file name must match where the application looks under XDG_CONFIG_HOME.
    // Truncating drops the choices remembered by an earlier test; an empty text therefore means
    // all defaults. A failed QVERIFY leaves only this helper: the failure is recorded, but the
    // caller carries on.
    QDir().mkpath(home_.path() + "/config/Pedimora");
    QFile ini(home_.path() + "/config/Pedimora/pedimora-converter.conf");
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(lines.toUtf8());
}

QString GuiComfortTest::makeHerd(const QString& name)
{
    const QString path = work_.filePath(name);
    // Rows share the folder, so a herd of the same name from an earlier row is removed before the
    // new one is made. A failure is merely logged and the path returned all the same; it then
    // shows up as a failed conversion in the calling test.
    QFile::remove(path);
    const QString error = test::makeRsdFile(
        path, QStringLiteral("INSERT INTO tree(id, name, sex) VALUES (1, 'Billy', 'male'), (2, 'Daisy', 'female');"));
    if (!error.isEmpty()) qWarning("%s", qPrintable(error));
    return path;
}

QString GuiComfortTest::makeCsv(const QString& name, const QByteArray& bytes)
{
    const QString path = work_.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    return path;
}

void GuiComfortTest::completeARun()
{
    const QString source = makeHerd("new file.cax");
    // An export left by an earlier row would bring the overwrite question into this run. The
    // options are clicked before the path is set, because choosing another From kind can empty
    // Source.
    QFile::remove(work_.filePath("new file( tree ).csv"));
    main_->optFromRsd()->click();
    main_->optToCsv()->click();
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer;
    // click() returns when the conversion and its message boxes are over, so the label can be
    // checked straight away without waiting.
    main_->cmdConvert()->click();
    QVERIFY(main_->lblDestination()->isVisible());
    QCOMPARE(main_->lblDestinationFilePath()->text(), QDir::toNativeSeparators(work_.filePath("new file( tree ).csv")));
}

void GuiComfortTest::contrastRatioOfKnownPairs_data()
{
    QTest::addColumn<QColor>("a");
    QTest::addColumn<QColor>("b");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("the same colour") << QColor(0xDB, 0xE7, 0xF2) << QColor(0xDB, 0xE7, 0xF2) << 1.0;
    // Near-white text on the old pale blue: what a dark theme used to show.
    QTest::newRow("near-white on pale blue") << QColor(0xE6, 0xE6, 0xE6) << QColor(0xDB, 0xE7, 0xF2) << 1.01;
    // Grey 0x76 on white is about 4.54, just above the 4.5 that poorContrasts asks for, while 0x77
    // would be about 4.48. The row thus pins the formula close to the limit that matters.
    QTest::newRow("either order") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
}

void GuiComfortTest::contrastRatioOfKnownPairs()
{
    QFETCH(QColor, a);
    QFETCH(QColor, b);
    QFETCH(double, ratio);
    QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.02, qPrintable(QString::number(contrastRatio(a, b))));
    // The ratio puts the lighter colour on top whichever argument it is, so swapping the two must
    // give the same value within the same tolerance.
    QVERIFY(qAbs(contrastRatio(b, a) - ratio) < 0.02);
}

void GuiComfortTest::textReadsInEveryTheme_data()
{
    QTest::addColumn<QString>("window");
    // "light", "dark", or "switched": dark after the window opened.
    QTest::addColumn<QString>("theme");
    // Five windows under three themes make fifteen rows.
    for (const char* window : {"main", "splash", "about", "preview", "results"})
        for (const char* theme : {"light", "dark", "switched"})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window, theme))) << window << theme;
}

void GuiComfortTest::textReadsInEveryTheme()
{
    QFETCH(QString, window);
    QFETCH(QString, theme);
    // The window from init was built with a driver that writes, so it goes before the settings
    // change. Setting main_ to null also serves as a flag: further down, main_ is non-null in the
    // "main" rows alone.
    delete main_;
    main_ = nullptr;
    // The read-only driver only: the note under the CAV choice shows, and
    // the disabled choice is checked too.
    writeSettings(QString());
    // A "dark" row changes the palette before any window under test is built, a "switched" row
    // after the window is exposed. Moving this below the constructors would make the two rows test
    // the same thing.
    if (theme == QLatin1String("dark")) QApplication::setPalette(darkPalette());
    std::unique_ptr<CsvCheckDialog> preview;
    if (window == QLatin1String("preview")) {
        // The preview of a file with something amiss in each part.
        const QString csv = home_.filePath("amiss.csv");
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The last line holds six fields under five headings, a sex of "x", a date that is no date
        // and a sire who is not in the file.
        file.write("Name,Sex,Born,Sire,Weight\r\nMax,m,2019-03-04,,3\r\nKid,x,someday,Nobody,1,2\r\n");
        file.close();
        // The file name is captured by value: the dialog keeps the function beyond this block,
        // where a reference to csv would dangle.
        const CheckRun run = [csv](const CsvChoices& choices) {
            return checkCsvFile(csv, ImportTarget::Rsd, QLocale(QLocale::English), choices);
        };
        preview = std::make_unique<CsvCheckDialog>(run, run(CsvChoices()), CsvChoices());
    }
    std::unique_ptr<ResultsWindow> results;
    if (window == QLatin1String("results")) {
        const RunReport report{QStringLiteral("/herds/goats.csv"), QStringLiteral("/herds/goats.cax"),
                               QStringLiteral("Operation completed"),
                               {Finding{FindingKind::ParentUnmatched, 3, {QStringLiteral("Kid"), QStringLiteral("Nobody")}}},
                               {QStringLiteral("A note")}};
        results = std::make_unique<ResultsWindow>(report, false);
    }
    // Ownership differs by window. The main window goes into main_ for cleanup to delete, the
    // preview and the results belong to their unique_ptr even when a check returns early, and the
    // splash and about windows are shared instances that cleanup closes.
    QWidget* w = window == QLatin1String("main")     ? static_cast<QWidget*>(main_ = new MainWindow)
        : window == QLatin1String("splash")          ? static_cast<QWidget*>(SplashWindow::instance())
        : window == QLatin1String("preview")         ? static_cast<QWidget*>(preview.get())
        : window == QLatin1String("results")         ? static_cast<QWidget*>(results.get())
                                                     : static_cast<QWidget*>(AboutWindow::instance());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    if (theme == QLatin1String("switched")) QApplication::setPalette(darkPalette());
    if (main_) {
        // poorContrasts skips hidden widgets and an empty label shows nothing, so the labels that
        // normally wait for a run are shown and filled here.
        main_->lblDestination()->show();
        main_->lblDestinationFilePath()->setText(QStringLiteral("/herds/goats( tree ).csv"));
        main_->txtFilePath()->setText(QStringLiteral("/herds/goats.cax"));
        QVERIFY(main_->lblCavUnavailable()->isVisible());
    }
    // The preview takes every colour from the theme: its widgets hear of a
    // change once the event loop runs.
    if (preview) QTRY_COMPARE(isDarkTheme(preview->palette()), theme != QLatin1String("light"));
    if (results) QTRY_COMPARE(isDarkTheme(results->palette()), theme != QLatin1String("light"));
    const QStringList poor = poorContrasts(w);
    QVERIFY2(poor.isEmpty(), qPrintable(poor.join(QStringLiteral("; "))));
    // The window follows the theme: dark behind light text.
    if (preview) {
        // Every tab's text and cells follow the palette: no colour of their own.
        QVERIFY(preview->findChild<QLabel*>("lblConclusion")->isVisible());
        for (const QTableWidget* table : {preview->columnsTable(), preview->previewTable(), preview->table()})
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (const QTableWidgetItem* item = table->item(r, c))
                        QVERIFY2(item->data(Qt::ForegroundRole).isNull() && item->data(Qt::BackgroundRole).isNull(),
                                 qPrintable(item->text()));
    }
    // "dark" and "switched" rows must both end with a dark palette, "light" rows with a light one.
    // The check retries because a palette change reaches widgets through events.
    const QWidget* filled = main_ ? main_->centralWidget() : w;
    QTRY_COMPARE(isDarkTheme(filled->palette()), theme != QLatin1String("light"));
}

void GuiComfortTest::cavDestinationOfferedOnlyWhereItCanBeFilled_data()
{
    QTest::addColumn<QString>("connection");  // cavConnectionString; empty: the default
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("details");  // in the tooltip, after the plain words
    QTest::newRow("a driver that writes") << test::OdbcSandbox::standInConnectionString() << true << QString();
    QTest::newRow("only the read-only driver under the default name") << QString() << false << "mdbtools driver";
    QTest::newRow("no driver of that name") << "DRIVER={Nonesuch Access Driver};DBQ=%PATH%;" << false
                                            << "No ODBC driver named \"Nonesuch Access Driver\"";
}

void GuiComfortTest::cavDestinationOfferedOnlyWhereItCanBeFilled()
{
    QFETCH(QString, connection);
    QFETCH(bool, offered);
    QFETCH(QString, details);
    // The window reads the remembered choices and judges the driver when it is built, so it is
    // built again after the settings are written.
    delete main_;
    // Both were chosen at the last start.
    writeSettings(QStringLiteral("lastFrom=rsd\nlastTo=cav\n")
                  + (connection.isEmpty() ? QString() : QStringLiteral("cavConnectionString=\"%1\"").arg(connection)));
    main_ = new MainWindow;
    main_->show();
    QVERIFY(QTest::qWaitForWindowActive(main_));

    QCOMPARE(main_->optToCav()->isEnabled(), offered);
    // Where CAV cannot be filled, the remembered "cav" must not come back as a checked but
    // disabled option: no destination is chosen then and its picture stays hidden.
    QCOMPARE(main_->optToCav()->isChecked(), offered);
    QCOMPARE(main_->toFileType(), offered ? QStringLiteral("cav") : QString());
    QCOMPARE(main_->toCavPicture()->isVisible(), offered);
    // Reading old databases works through any driver: From stays.
    QVERIFY(main_->optFromCav()->isEnabled());
    QLabel* note = main_->lblCavUnavailable();
    QCOMPARE(note->isVisible(), !offered);
    if (!offered) {
        // The reason and the way forward in plain words, under the choice;
        // the driver's account for whoever sets up the computer after them.
        QCOMPARE(note->text(), QStringLiteral("Not possible on this computer:\nconvert to New Pedimora instead."));
        const QString tip = main_->optToCav()->toolTip();
        QVERIFY(tip.startsWith(QStringLiteral("Filling an old Pedimora database (.cav) needs the Microsoft Access "
                                              "driver of Windows, which this computer does not have.\nConvert to "
                                              "New Pedimora (Multi-platform) instead")));
        // indexOf gives -1 for a text that is missing, and -1 is greater than no index, so this
        // one comparison shows both that the details are present and that they stand after the
        // heading.
        QVERIFY2(tip.indexOf(details) > tip.indexOf(QStringLiteral("For whoever sets up this computer")), qPrintable(tip));
        QCOMPARE(note->toolTip(), tip);
        // All of the note shows, inside its group.
        QVERIFY(note->minimumSizeHint().width() <= note->width() && note->sizeHint().height() <= note->height());
        QCOMPARE(main_->fmeOptions()->height(), main_->fmeOptions1()->height());
        QVERIFY(main_->fmeOptions1()->rect().contains(note->geometry()));
        // Its access letter chooses nothing.
        QTest::keyClick(main_, Qt::Key_L, Qt::AltModifier);
        // An access letter clicks its button with a short delay. Checked at once, the option would
        // be unchecked even if the key had worked.
        QTest::qWait(50);
        QVERIFY(!main_->optToCav()->isChecked());
    } else {
        QVERIFY(main_->optToCav()->toolTip().isEmpty());
    }
    // The next start gets only a choice it can offer.
    main_->optFromCsv()->click();
    QCOMPARE(WindowChoices::load().to, offered ? QStringLiteral("cav") : QString());
    QCOMPARE(WindowChoices::load().from, QStringLiteral("csv"));
}

void GuiComfortTest::keyboardBackInTheWindowAfterEveryBox_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("firstText");  // the start of the first box's text
    QTest::newRow("a message before any run") << "no file" << QStringList() << "Please choose a file to convert.";
    QTest::newRow("an error box during a run") << "missing" << QStringList() << "Cannot open database.";
    // The empty text matches the start of anything, so this row checks that a box appeared but not
    // what it said.
    QTest::newRow("a question during a run") << "lines in error" << QStringList{"yes"} << "";
    QTest::newRow("the completion after a run") << "completed" << QStringList() << "Operation completed";
}

void GuiComfortTest::keyboardBackInTheWindowAfterEveryBox()
{
    QFETCH(QString, when);
    QFETCH(QStringList, answers);
    QFETCH(QString, firstText);
    if (when == QLatin1String("lines in error")) {
        main_->optFromCsv()->click();
        main_->optToRsd()->click();
        QFile::remove(work_.filePath("lines in error.cax"));
        // The last line has three fields under two headings, which is what makes the import ask.
        // The earlier result is removed first so that no overwrite question comes before it.
        main_->txtFilePath()->setText(makeCsv("lines in error.csv", "Name,Sex\r\nBilly,M\r\nDaisy,F,extra\r\n"));
    } else {
        main_->optFromRsd()->click();
        main_->optToCsv()->click();
        if (when == QLatin1String("missing")) main_->txtFilePath()->setText(work_.filePath("missing.cax"));
        if (when == QLatin1String("completed")) {
            QFile::remove(work_.filePath("focus( tree ).csv"));
            main_->txtFilePath()->setText(makeHerd("focus.cax"));
        }
    }
    // Convert has the focus and is pressed with the space bar, so the run starts from a known
    // keyboard position that can be compared afterwards.
    main_->cmdConvert()->setFocus();
    ModalAnswerer answerer(answers);
    QTest::keyClick(main_->cmdConvert(), Qt::Key_Space);
    QTRY_VERIFY(!answerer.seen.isEmpty());
    QVERIFY2(answerer.seen[0].text.startsWith(firstText), qPrintable(answerer.seen[0].text));
    QTRY_VERIFY(!QApplication::activeModalWidget());
    // The keyboard is where it was: an access letter works at once.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(main_));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(main_->cmdConvert()));
    // None of the rows starts with "from old Pedimora" chosen, so its becoming checked can come
    // only from this key.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    QTRY_VERIFY(main_->optFromCav()->isChecked());
}

void GuiComfortTest::f1OpensHelpEscapeClosesItCtrlQQuits()
{
    QCOMPARE(main_->helpAction()->shortcut(), QKeySequence(QKeySequence::HelpContents));
    QTest::keyClick(main_, Qt::Key_F1);
    // Closing may delete the help window. The QPointer turns null in that case, and the check
    // after Escape accepts either a deleted or a hidden window.
    QPointer<HelpWindow> help = HelpWindow::openWindow();
    QVERIFY(help && help->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(help));
    // The guide has the keyboard; Escape closes its window.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(help->browser()));
    QTest::keyClick(help->browser(), Qt::Key_Escape);
    QTRY_VERIFY(!help || !help->isVisible());

    // Ctrl+Q is File, Exit (whose ending of the program is not what this
    // test process should do).
    QVERIFY(QTest::qWaitForWindowActive(main_));
    // Only the connections whose receiver is qApp are cut, so triggering the action no longer ends
    // the test process. The spy connects afterwards and still counts the signal.
    QObject::disconnect(main_->quitAction(), &QAction::triggered, qApp, nullptr);
    QSignalSpy exits(main_->quitAction(), &QAction::triggered);
    QTest::keyClick(main_, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(exits.count(), 1);
}

void GuiComfortTest::homeFolderExpanded_data()
{
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("the home folder") << "~" << home;
    QTest::newRow("a file in it") << "~/herds/goats.csv" << home + "/herds/goats.csv";
    // Expansion applies to "~" alone or followed by a slash. Any other character after it, or a
    // tilde further inside, leaves the text as typed.
    QTest::newRow("another person's home stays") << "~ann/goats.csv" << "~ann/goats.csv";
    QTest::newRow("a tilde inside stays") << "/herds/~/goats.csv" << "/herds/~/goats.csv";
    QTest::newRow("a name beginning with one stays") << "~goats.csv" << "~goats.csv";
    QTest::newRow("nothing") << "" << "";
}

void GuiComfortTest::homeFolderExpanded()
{
    QFETCH(QString, typed);
    QFETCH(QString, path);
    QCOMPARE(expandHomeFolder(typed), path);
}

void GuiComfortTest::homeFolderInSource()
{
    // Convert reads the file under the home folder, Browse starts there.
    QDir(home_.path()).mkpath(QStringLiteral("herds"));
    const QString source = home_.path() + "/herds/home herd.cax";
    // QFile::copy refuses to overwrite. It works here because the home folder is new for this
    // process and the test runs once.
    QVERIFY(QFile::copy(makeHerd("home herd.cax"), source));
    main_->optFromRsd()->click();
    main_->optToCsv()->click();
    main_->txtFilePath()->setText(QStringLiteral("~/herds/home herd.cax"));
    ModalAnswerer answerer({QStringLiteral("cancel")});
    main_->cmdConvert()->click();
    // The request holds the expanded path, since the converters could not open one that begins
    // with a tilde. The export then lands beside the source in the home folder.
    QCOMPARE(main_->request().sourcePath, source);
    QVERIFY2(answerer.texts().value(0).startsWith(QStringLiteral("Operation completed")),
             qPrintable(answerer.texts().join('|')));
    QVERIFY(QFile::exists(home_.path() + "/herds/home herd( tree ).csv"));
    main_->cmdBrowse()->click();
    QCOMPARE(answerer.seen.constLast().kind, QStringLiteral("file"));
    QCOMPARE(answerer.seen.constLast().folder, home_.path() + "/herds");
}

void GuiComfortTest::newFileClearedWhenTheChoiceChanges_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("kept");
    QTest::newRow("another destination") << "optToRsd" << false;
    QTest::newRow("another source kind") << "optFromCsv" << false;
    // Clicking a radio button that is already checked changes nothing, so the result of the run
    // stays on show. completeARun leaves "from RSD" and "to CSV" checked, which makes these two
    // rows repeats and the two before them changes.
    QTest::newRow("the same destination again") << "optToCsv" << true;
    QTest::newRow("the same source kind again") << "optFromRsd" << true;
}

void GuiComfortTest::newFileClearedWhenTheChoiceChanges()
{
    QFETCH(QString, option);
    QFETCH(bool, kept);
    completeARun();
    main_->findChild<QRadioButton*>(option)->click();
    QCOMPARE(main_->lblDestination()->isVisible(), kept);
    QCOMPARE(main_->lblDestinationFilePath()->text().isEmpty(), !kept);
    QCOMPARE(main_->lblDestinationFilePath()->toolTip().isEmpty(), !kept);
}

void GuiComfortTest::checkOnlyWhereItApplies_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("nothing chosen") << "" << "" << false;
    QTest::newRow("CSV, no destination yet") << "optFromCsv" << "" << false;
    // Check looks at a CSV file before it is imported, so it takes a CSV source together with a
    // database destination, RSD or CAV. Another source, a CSV destination or a missing choice
    // disables it.
    QTest::newRow("CSV to RSD") << "optFromCsv" << "optToRsd" << true;
    QTest::newRow("CSV to CAV") << "optFromCsv" << "optToCav" << true;
    QTest::newRow("CSV to CSV") << "optFromCsv" << "optToCsv" << false;
    QTest::newRow("RSD to CSV") << "optFromRsd" << "optToCsv" << false;
    QTest::newRow("CAV to RSD") << "optFromCav" << "optToRsd" << false;
}

void GuiComfortTest::checkOnlyWhereItApplies()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, enabled);
    if (!from.isEmpty()) main_->findChild<QRadioButton*>(from)->click();
    if (!to.isEmpty()) main_->findChild<QRadioButton*>(to)->click();
    QCOMPARE(main_->cmdCheck()->isEnabled(), enabled);
    // And so it starts the next time, from the remembered choices.
    MainWindow next;
    QCOMPARE(next.cmdCheck()->isEnabled(), enabled);
}

void GuiComfortTest::openFolderSaysWhenItCannot()
{
    // A handler that cannot be called: the desktop opens nothing, as
    // without a file manager.
    QObject nobody;
    // The object has no such slot, so Qt's call by name fails with a warning and openUrl reports
    // false. ignoreMessage expects that warning and fails the test if it does not come, which
    // proves that opening was tried.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &nobody, "noSuchSlot");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("noSuchSlot")));
    const QString source = makeHerd("no file manager.cax");
    QFile::remove(work_.filePath("no file manager( tree ).csv"));
    main_->optFromRsd()->click();
    main_->optToCsv()->click();
    main_->txtFilePath()->setText(source);
    ModalAnswerer answerer({QStringLiteral("button:&Open Folder")});
    main_->cmdConvert()->click();
    // The first box is the completion message, whose Open Folder button is pressed; the second
    // tells where the file lies, since the folder could not be shown.
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[1].text,
             QStringLiteral("The folder could not be opened: no program to show folders was found on this computer.\n"
                            "The file is in:\n")
                 + QDir::toNativeSeparators(work_.path()));
}

QTEST_MAIN(GuiComfortTest)
#include "tst_gui_comfort.moc"
