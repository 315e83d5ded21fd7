// The splash and About window, the progress window, font sizes and text
// that fits its controls, the pictures.

#include "gui/about_window.h"
#include "gui/app_system.h"
#include "gui/csv_check_dialog.h"
#include "gui/main_window.h"
#include "gui/splash_window.h"
#include "gui/progress_window.h"
#include "gui/images.h"
#include "gui/picture_area.h"
#include "gui/window_interaction.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;

// Opens the program's windows in-process, reads their texts, fonts and geometry or sends them
// clicks and keys, and compares what follows. A slot ending in _data supplies rows to the slot of
// the same name, which fetches them by column name and type, so the two must agree. The home
// folder and the picture folder are set once, before the first window opens. The windows are
// shared instances, so cleanup() closes what a test leaves open; tests that look for a visible
// main window depend on that clean start.
class GuiWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void version_data();
    void version();
    void splashTexts();
    void splashDeclinedAtStartEndsWithoutMainWindow();
    void splashAgreedOpensMainWindow();
    void aboutHasOnlyClose_data();
    void aboutHasOnlyClose();
    void splashKeys_data();
    void splashKeys();
    void enterTakesTheAnswerThatLosesNothing_data();
    void enterTakesTheAnswerThatLosesNothing();

    void fontSizesAfterOpen_data();
    void fontSizesAfterOpen();
    void fontSizeLeavesOtherWindowsAlone();
    void textFitsItsControls_data();
    void textFitsItsControls();

    void checkTableShowsTheReport();
    void progressWindowStartsUntitled();
    void progressWindowTextAndBar();
    void everyPictureLoads_data();
    void everyPictureLoads();

private:
    // Lives as long as the test object, so the folder that HOME points to exists through the last
    // test and is removed with the object.
    QTemporaryDir home_;
};

void GuiWindowsTest::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so none runs against the home folder
    // of the person who started it.
    QVERIFY(home_.isValid());
    // Must come before the first window: whatever looks up the user's folders through these
    // variables from now on lands in the temporary folder.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
}

// Qt Test calls this after each test function and each data row, also after a failed one.
void GuiWindowsTest::cleanup()
{
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    // A window set to delete itself on closing only posts its deletion, and no event loop runs
    // here to deliver it. Sending the event by hand keeps a closed window from lingering into the
    // next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void GuiWindowsTest::version_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<QString>("text");
    // Minor and revision are padded to two digits, the major number is not: 3, 1, 1 gives 3.01.01.
    QTest::newRow("this release") << 3 << 1 << 1 << "3.01.01";
    QTest::newRow("two-digit minor") << 3 << 12 << 5 << "3.12.05";
    // A ten must keep its zero and gain none in front: 3.10.02.
    QTest::newRow("minor of ten") << 3 << 10 << 2 << "3.10.02";
    QTest::newRow("two-digit revision") << 4 << 0 << 11 << "4.00.11";
}

void GuiWindowsTest::version()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(QString, text);
    QCOMPARE(getVersion(major, minor, revision), text);
}

void GuiWindowsTest::splashTexts()
{
    // Nothing in this test calls show(), so the wait for an active window further down succeeds
    // only if instance() has already shown it.
    SplashWindow* splash = SplashWindow::instance();
    QCOMPARE(splash->windowTitle(), QStringLiteral("Pedimora"));
    QVERIFY(splash->isModal());
    // The release number is written out here, in aboutHasOnlyClose() and in the first row of
    // version_data(), so a new release touches these places.
    QCOMPARE(splash->lblTitle()->text(), QStringLiteral("Pedimora File Converter - Version 3.01.01"));
    QVERIFY(splash->lblTitle()->font().bold());
    // split() keeps empty parts: a text built as first, newline, newline, second, newline, third
    // gives four entries, with the empty line at index 1.
    const QStringList paragraphs = splash->lblMessage()->text().split(QLatin1Char('\n'));
    // An empty line between the first and second paragraph, none between
    // the second and third.
    QCOMPARE(paragraphs.size(), 4);
    // The comparison is exact, so the space at the end of the sentence counts.
    QCOMPARE(paragraphs[0],
             QStringLiteral("Use this program to export and import Pedimora Animal Breeder files to and from other formats. "));
    QCOMPARE(paragraphs[1], QString());
    QVERIFY(paragraphs[2].startsWith(QStringLiteral("This program is provided for Pedimora customers only.")));
    QVERIFY(paragraphs[2].endsWith(QStringLiteral("before deleting any original files. ")));
    QCOMPARE(paragraphs[3], QStringLiteral("By using this program you agree to only use it in conjunction with Pedimora "
                                           "software and to take full responsibility for the preservation and "
                                           "security of your data."));
    QCOMPARE(splash->cmdStart()->text(), QStringLiteral("I &Agree"));
    QCOMPARE(splash->cmdExit()->text(), QStringLiteral("I &Don't Agree"));
    // Enter agrees: the button shows it, and has the focus to show where
    // the keyboard is.
    QVERIFY(splash->cmdStart()->isDefault() && !splash->cmdExit()->isDefault());
    // QApplication::focusWidget() is null while no window of the program is active, so the focus
    // can be checked only after this wait.
    QVERIFY(QTest::qWaitForWindowActive(splash));
    QCOMPARE(QApplication::focusWidget(), splash->cmdStart());
    QCOMPARE(splash->palette().color(QPalette::Window), QColor(0xDB, 0xE7, 0xF2));
    // The same window again while it is open.
    QCOMPARE(SplashWindow::instance(), splash);
}

void GuiWindowsTest::splashDeclinedAtStartEndsWithoutMainWindow()
{
    SplashWindow* splash = SplashWindow::instance();
    // click() runs the connected slots before it returns, so the outcome can be checked at once,
    // without waiting.
    splash->cmdExit()->click();
    // No window is left, so the program (which quits when its last window
    // closes) ends.
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY2(!w->isVisible(), w->metaObject()->className());
}

void GuiWindowsTest::splashAgreedOpensMainWindow()
{
    SplashWindow* splash = SplashWindow::instance();
    splash->cmdStart()->click();
    QVERIFY(!splash->isVisible());
    // Top-level widgets include hidden ones, such as a closed splash that still awaits deletion,
    // so only the visible ones are counted.
    QWidgetList visible;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) visible << w;
    QCOMPARE(visible.size(), 1);
    // Index 0 exists here because the size comparison above ends the test when it fails.
    QVERIFY(qobject_cast<MainWindow*>(visible[0]));
    QCOMPARE(visible[0]->windowTitle(), QStringLiteral("Pedimora File Converter"));
}

void GuiWindowsTest::aboutHasOnlyClose_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Close") << false;
    QTest::newRow("Escape") << true;
}

void GuiWindowsTest::aboutHasOnlyClose()
{
    QFETCH(bool, byEscape);
    MainWindow* main = MainWindow::instance();
    // The QPointer turns null if the window deletes itself on closing. A plain pointer would
    // dangle in the wait below, which accepts both a deleted and a hidden window.
    QPointer<AboutWindow> about = main->showAbout();
    QVERIFY(about);
    QCOMPARE(QApplication::activeModalWidget(), about.data());
    QCOMPARE(about->lblTitle()->text(), QStringLiteral("Pedimora File Converter - Version 3.01.01"));
    QVERIFY(!about->picture()->picture().isNull());
    // Not the disclaimer's choice again: one button, which closes it.
    QStringList buttons;
    // findChildren() searches the whole tree below the window, so a second button nested in a
    // frame would be found too.
    for (QPushButton* b : about->findChildren<QPushButton*>()) buttons << b->text();
    QCOMPARE(buttons, QStringList{QStringLiteral("&Close")});
    QVERIFY(!about->lblMessage()->text().contains(QStringLiteral("you agree")));
    QVERIFY(QTest::qWaitForWindowActive(about));
    if (byEscape) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else about->cmdClose()->click();
    QTRY_VERIFY(!about || !about->isVisible());
    QVERIFY(main->isVisible());
    // With no modal window left, the main window takes input again.
    QVERIFY(!QApplication::activeModalWidget());
}

void GuiWindowsTest::splashKeys_data()
{
    // Key and modifier travel as plain int and are cast back to their Qt types in splashKeys().
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifier");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("Enter agrees") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Escape declines") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false;
    // The letters come from the ampersands in the button texts: "I &Agree" answers to Alt+A, "I
    // &Don't Agree" to Alt+D. Rewording a button can move its letter and break these rows.
    QTest::newRow("Alt+A agrees") << int(Qt::Key_A) << int(Qt::AltModifier) << true;
    QTest::newRow("Alt+D declines") << int(Qt::Key_D) << int(Qt::AltModifier) << false;
}

void GuiWindowsTest::splashKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifier);
    QFETCH(bool, agreed);
    QPointer<SplashWindow> splash = SplashWindow::instance();
    QVERIFY(QTest::qWaitForWindowActive(splash));
    // The key goes to the widget with the focus, as a real keyboard's would, so the rows also
    // depend on where the splash puts its focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifier));
    // An access letter clicks its button as a mouse does, after a moment.
    QTRY_VERIFY(!splash || !splash->isVisible());
    // Looks for a visible main window among all top-level widgets. One left open by an earlier
    // test would make the declining rows fail, which is why cleanup() closes them.
    bool mainOpen = false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<MainWindow*>(w) && w->isVisible()) mainOpen = true;
    QCOMPARE(mainOpen, agreed);
}

// Test data columns hold their values in a QVariant-like store that needs a declared metatype. The
// macro specialises a Qt template, so it stands at global scope with qualified names, ahead of the
// first addColumn() that uses the types.
Q_DECLARE_METATYPE(pedimora::Question)
Q_DECLARE_METATYPE(pedimora::Answer)

void GuiWindowsTest::enterTakesTheAnswerThatLosesNothing_data()
{
    QTest::addColumn<Question>("question");
    QTest::addColumn<Answer>("answer");
    // The harmless answer is not the same button throughout: here No keeps the earlier file, while
    // in the two rows below Yes is the answer that stops before writing.
    QTest::newRow("Overwrite file: the earlier file stays") << Question::Overwrite << Answer::No;
    QTest::newRow("Invalid file: stop before writing") << Question::InvalidFile << Answer::Yes;
    QTest::newRow("Error Report: stop before writing") << Question::ErrorReport << Answer::Yes;
    QTest::newRow("Before you begin!: no column left out") << Question::UnmatchedColumns << Answer::No;
    QTest::newRow("Missing field: no sex guessed") << Question::MissingSex << Answer::No;
    QTest::newRow("Delete Incomplete File: kept, beside any earlier file") << Question::DeleteIncomplete << Answer::No;
}

void GuiWindowsTest::enterTakesTheAnswerThatLosesNothing()
{
    QFETCH(Question, question);
    QFETCH(Answer, answer);
    WindowInteraction ui(nullptr);
    bool pressed = false;
    QTimer timer;
    // ask() returns only once the box is answered, so the key press has to come from a timer that
    // fires while the box is waiting. The lambda holds references to locals; the timer is declared
    // after pressed and so is destroyed before it.
    connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Early ticks may find no box yet and later ones may find it still closing; both are
        // passed over, so Return is sent once.
        if (!box || !box->isVisible() || pressed) return;
        pressed = true;
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer.start(5);
    QCOMPARE(ui.ask(question, QStringLiteral("Title"), QStringLiteral("Text?")), answer);
    // Shows that the answer came from the key press and not from an ask() that returned without
    // putting up a box.
    QVERIFY(pressed);
}

void GuiWindowsTest::fontSizesAfterOpen_data()
{
    QTest::addColumn<QString>("window");
    // textFitsItsControls() uses these rows too, so a window added here, and in openWindow(), gets
    // both tests.
    QTest::newRow("splash") << "splash";
    QTest::newRow("main") << "main";
    QTest::newRow("progress") << "progress";
    QTest::newRow("about") << "about";
}

namespace {
// Opens the named window; the caller closes it.
QWidget* openWindow(const QString& which, std::unique_ptr<WindowInteraction>* keep)
{
    // The first three names leave keep empty. Another name falls through to the progress window,
    // whose WindowInteraction is handed to the caller through keep, so that it stays alive while
    // the window is examined.
    if (which == QLatin1String("splash")) return SplashWindow::instance();
    if (which == QLatin1String("main")) return MainWindow::instance();
    if (which == QLatin1String("about")) return AboutWindow::instance();
    *keep = std::make_unique<WindowInteraction>(nullptr);
    (*keep)->progressShow();
    return (*keep)->openProgressWindow();
}
}  // namespace

void GuiWindowsTest::fontSizesAfterOpen()
{
    QFETCH(QString, window);
    std::unique_ptr<WindowInteraction> keep;
    QWidget* w = openWindow(window, &keep);
    QVERIFY(w);
    // Read from the application because the default size differs from desktop to desktop.
    const int defaultSize = QApplication::font().pointSize();
    int checked = 0;
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // Children that are windows of their own, such as a message box, keep their own font size
        // and are passed over.
        if (c->window() != w) continue;
        if (qobject_cast<QLabel*>(c) || qobject_cast<QLineEdit*>(c) || qobject_cast<QRadioButton*>(c)
            || qobject_cast<QGroupBox*>(c) || qobject_cast<QPushButton*>(c)) {
            // pointSize() is -1 for a font sized in pixels, so such a font fails here however
            // large it looks.
            QVERIFY2(c->font().pointSize() == 11, qPrintable(c->objectName()));
            ++checked;
        } else if (qobject_cast<PictureArea*>(c) || qobject_cast<QProgressBar*>(c)) {
            QVERIFY2(c->font().pointSize() == defaultSize, qPrintable(c->objectName()));
        }
    }
    // Guards against a loop that found nothing to check: at least 2 controls in the progress
    // window, 3 in the About window and 4 in the others.
    QVERIFY(checked >= (window == QLatin1String("progress") ? 2 : window == QLatin1String("about") ? 3 : 4));
    if (auto* main = qobject_cast<MainWindow*>(w)) {
        // Qt hands a parent's bold font down to children that set no weight of their own, so the
        // two frames are checked for bold and an option for staying plain.
        QVERIFY(main->fmeOptions()->font().bold());
        QVERIFY(main->fmeOptions1()->font().bold());
        QVERIFY(!main->optFromCsv()->font().bold());
    }
}

void GuiWindowsTest::fontSizeLeavesOtherWindowsAlone()
{
    // A message box that belongs to a window is a window of its own.
    QWidget owner;
    auto* label = new QLabel(QStringLiteral("text"), &owner);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("t"), QStringLiteral("box"), QMessageBox::Ok, &owner);
    // Taken before setFontSize() runs, because the box's own size depends on the platform and only
    // a change would be wrong.
    const int boxSize = box->findChild<QLabel*>()->font().pointSize();
    setFontSize(&owner);
    QCOMPARE(label->font().pointSize(), 11);
    QCOMPARE(box->findChild<QLabel*>()->font().pointSize(), boxSize);
}

void GuiWindowsTest::textFitsItsControls_data() { fontSizesAfterOpen_data(); }

void GuiWindowsTest::textFitsItsControls()
{
    QFETCH(QString, window);
    std::unique_ptr<WindowInteraction> keep;
    QWidget* w = openWindow(window, &keep);
    // Set for the progress row alone; see openWindow().
    if (keep) {
        // Three lines where the window was laid out for two: it grows.
        keep->progressSetText(QStringLiteral("Linking parents by name\r\nConverting data table - TREE\r\nRecord: 100000 of 100000"));
        // The geometry is read straight after this call with no event loop in between, so the
        // window must have grown by the time it returns.
        keep->progressRepaint();
    }
    for (QWidget* c : w->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the control would show along with its window, which leaves
        // out controls that are hidden on purpose.
        if (c->window() != w || !c->isVisibleTo(w)) continue;
        // Unnamed widgets, such as parts that Qt builds into its own controls, are exempt from the
        // check against the parent. Direct children of the window are too; labels and buttons
        // among them are held against the window's own rectangle below.
        const QString name = c->objectName();
        // Every control lies inside its parent...
        if (!qobject_cast<PictureArea*>(c) && c->parentWidget() && c->parentWidget() != w && !name.isEmpty())
            QVERIFY2(c->parentWidget()->rect().contains(c->geometry()), qPrintable(name));
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->text().isEmpty()) {
            // ...and shows all of its text.
            if (label->wordWrap()) QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(name));
            else QVERIFY2(label->minimumSizeHint().width() <= label->width(), qPrintable(name));
            QVERIFY2(label->fontMetrics().height() <= label->height(), qPrintable(name));
            // bottomRight() is the last pixel inside, not the one after it. In a window 100 wide,
            // a label at x 10 with width 90 ends at 99 and passes; at width 91 it ends at 100 and
            // fails.
            QVERIFY2(w->rect().contains(label->mapTo(w, label->rect().bottomRight())), qPrintable(name));
        } else if (auto* option = qobject_cast<QRadioButton*>(c)) {
            // The size hint counts the round mark and the gap beside it as well as the text.
            QVERIFY2(option->sizeHint().width() <= option->width(), qPrintable(name));
        } else if (auto* button = qobject_cast<QPushButton*>(c)) {
            // The access letter's & is not drawn.
            const QString shown = QString(button->text()).remove(QLatin1Char('&'));
            // Keeps room for the button's edges: on a button 80 pixels wide the text may take up
            // to 71.
            QVERIFY2(button->fontMetrics().horizontalAdvance(shown) < button->width() - 8, qPrintable(name));
            QVERIFY2(w->rect().contains(button->mapTo(w, button->rect().bottomRight())), qPrintable(name));
        }
    }
}

void GuiWindowsTest::checkTableShowsTheReport()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("herd.csv"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Three headings set the field count. Row 3 (Pup) has four fields and is left out; Max, Kit
    // and Dot remain. The heading line counts as row 1, hence "row 4" for Kit.
    file.write("Name;Eye colour;Sire\r\nMax;blue;\r\nPup;;Max;x\r\nKit;;Nobody\r\nDot;;Max\r\n");
    // Closing writes out the buffered text before checkCsvFile() opens the same file by name.
    file.close();
    CsvCheckDialog dialog(checkCsvFile(file.fileName(), ImportTarget::Rsd, QLocale(QLocale::English, QLocale::UnitedKingdom)));
    // Keyed by the label in column 0, so the order of the table's rows does not matter. A label
    // that is absent yields an empty string and a readable mismatch.
    QHash<QString, QString> found;
    QHash<QString, QString> examples;
    // item() is null for a cell that was never filled, so the table has to set an item in the
    // first three columns of each row, even where there is nothing to show.
    for (int row = 0; row < dialog.table()->rowCount(); ++row) {
        found.insert(dialog.table()->item(row, 0)->text(), dialog.table()->item(row, 1)->text());
        examples.insert(dialog.table()->item(row, 0)->text(), dialog.table()->item(row, 2)->text());
    }
    QCOMPARE(found.value("Separator"), QStringLiteral("semicolon"));
    QCOMPARE(found.value("Heading \"Eye colour\""), QStringLiteral("custom field 1"));
    QCOMPARE(found.value("Heading \"Sire\""), QStringLiteral("father name"));
    QCOMPARE(found.value("Animals"), QStringLiteral("3"));
    const QString leftOut = QStringLiteral("Records left out (another number of fields than the headings)");
    QCOMPARE(found.value(leftOut), QStringLiteral("1"));
    QCOMPARE(examples.value(leftOut), QStringLiteral("row 3: Pup;;Max;x"));
    // Dot's sire Max is the one link. Pup names Max as well, but its record was left out.
    QCOMPARE(found.value("Parents linked exactly"), QStringLiteral("1"));
    QCOMPARE(examples.value("Parents not linked"), QStringLiteral("row 4 (Kit): \"Nobody\""));
    QCOMPARE(dialog.findChild<QLabel*>("lblConclusion")->text(),
             QStringLiteral("A conversion would leave something out or stop; see above."));
}

void GuiWindowsTest::progressWindowStartsUntitled()
{
    WindowInteraction ui(nullptr);
    // No progressShow() comes first: setting the maximum is enough to bring up the window, with
    // that maximum already applied.
    ui.progressSetMaximum(40);
    ProgressWindow* wait = ui.openProgressWindow();
    QVERIFY(wait);
    QCOMPARE(wait->windowTitle(), QStringLiteral("Pedimora"));
    QVERIFY(wait->isModal());
    QCOMPARE(wait->lblMessage()->text(), QStringLiteral("Untitled"));
    QCOMPARE(wait->progressBar()->maximum(), 40);
    QCOMPARE(wait->progressBar()->value(), 0);
    // Closed with its close box: a later update brings up a fresh window.
    ui.progressSetText(QStringLiteral("Record: 20"));
    wait->close();
    // A closed window is given up at once, so wait must not be used from here on.
    QVERIFY(!ui.openProgressWindow());
    // Even a value of 0 counts as an update and opens a new window. It starts with the default
    // text and maximum: neither "Record: 20" nor the 40 carries over.
    ui.progressSetValue(0);
    ProgressWindow* fresh = ui.openProgressWindow();
    QVERIFY(fresh);
    QCOMPARE(fresh->lblMessage()->text(), QStringLiteral("Untitled"));
    QCOMPARE(fresh->progressBar()->maximum(), 100);
    ui.progressClose();
    QVERIFY(!ui.openProgressWindow());
}

void GuiWindowsTest::progressWindowTextAndBar()
{
    WindowInteraction ui(nullptr);
    ui.progressShow();
    ui.progressSetText(QStringLiteral("Converting data table - TREE\r\nRecord: 50 of 120"));
    // The maximum goes before the value because QProgressBar ignores a value outside its range:
    // 110 of 120 would be lost while the maximum was still 100.
    ui.progressSetMaximum(120);
    ui.progressSetValue(50);
    ui.progressSetBarVisible(false);
    ui.progressRepaint();
    ProgressWindow* wait = ui.openProgressWindow();
    // The carriage return and line feed passed in arrive in the label as a single newline.
    QCOMPARE(wait->lblMessage()->text(), QStringLiteral("Converting data table - TREE\nRecord: 50 of 120"));
    QCOMPARE(wait->progressBar()->value(), 50);
    // Hiding the bar leaves its value in place, as the 50 above shows.
    QVERIFY(wait->progressBar()->isHidden());
    // An empty table: an empty bar, not a busy indicator.
    ui.progressSetBarVisible(true);
    // QProgressBar shows a busy indicator when minimum and maximum are both 0, so a maximum of 0
    // must reach the bar as some positive number.
    ui.progressSetMaximum(0);
    ui.progressSetValue(0);
    QVERIFY(wait->progressBar()->maximum() > 0);
    QCOMPARE(wait->progressBar()->value(), 0);
}

void GuiWindowsTest::everyPictureLoads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("size");
    for (const char* f : {"csv.png", "windows.png", "mac.png", "linux.png", "pedimora.png", "arrow.png", "settings.png"})
        QTest::newRow(f) << QString::fromLatin1(f) << 32;
    for (const char* f : {"exit_16.png", "help_16.png", "about_16.gif"})
        QTest::newRow(f) << QString::fromLatin1(f) << 16;
    QTest::newRow("elephant.png") << "elephant.png" << 243;
}

void GuiWindowsTest::everyPictureLoads()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    const QPixmap picture = appImage(file);
    QVERIFY(!picture.isNull());
    // Compares the width in logical pixels: a picture 64 pixels wide with a pixel ratio of 2
    // counts as 32. Rounding absorbs fractional ratios.
    QCOMPARE(qRound(picture.width() / picture.devicePixelRatio()), size);
}

// Supplies main(): it creates the application object that widgets need and runs the private slots
// in the order they are declared.
QTEST_MAIN(GuiWindowsTest)
#include "tst_gui_windows.moc"
