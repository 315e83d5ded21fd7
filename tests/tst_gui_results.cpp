// The results window after a run: every finding in a table that sorts by
// any column, the report saved as text or CSV, and the questions about lines
// in error with the buttons that say what they do.

#include "dispatch/dispatch.h"
#include "file_bytes.h"
#include "gui/csv_check_dialog.h"
#include "gui/help_window.h"
#include "gui/images.h"
#include "gui/main_window.h"
#include "gui/results_window.h"
#include "modal_answerer.h"
#include "recording_interaction.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::fileBytes;
using pedimora::test::writeBytes;
using pedimora::test::ModalAnswerer;
using pedimora::test::RecordingInteraction;

namespace {

// Eight parents that match no animal, a date of birth that is no date, and
// a name with a comma (for the CSV report).
const QByteArray kHerd = "Name,Sex,Dob,Sire\r\n"
                         "Max,m,2019-01-02,\r\n"
                         "\"Kid 1, small\",f,2020-01-01,Nobody 1\r\n"
                         "Kid 2,f,2020-01-02,Nobody 2\r\n"
                         "Kid 3,f,2020-01-03,Nobody 3\r\n"
                         "Kid 4,f,2020-01-04,Nobody 4\r\n"
                         "Kid 5,f,2020-01-05,Nobody 5\r\n"
                         "Kid 6,f,2020-01-06,Nobody 6\r\n"
                         "Kid 7,f,2020-01-07,Nobody 7\r\n"
                         "Kid 8,f,31/31/2020,Nobody 8\r\n";

}  // namespace

// The tests come at the results window in two ways. Some build it directly from the report of
// convertHerd, without a main window; others run a conversion from MainWindow and let a
// ModalAnswerer reply to the modal windows, then read from its seen list what came up and in what
// order. The last test looks at the check dialog for sources that are not CSV files.
class GuiResultsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void everyFindingListed();
    void sortsByAnyColumn_data();
    void sortsByAnyColumn();
    void savedReport_data();
    void savedReport();
    void reportThatCannotBeSaved();
    void oneWindowAfterARunFromTheMainWindow();
    void linesInErrorAskedWithPlainButtons();
    void checkNamesWhatTheSourceIs_data();
    void checkNamesWhatTheSourceIs();

private:
    // The herd converted to RSD in this process: the report of the run.
    RunReport convertHerd();

    // home_ takes the place of the real home folder, and one test checks that no Desktop folder
    // has appeared in it. work_ is shared by the tests, so they remove files of an earlier run
    // before they write the same names again.
    QTemporaryDir home_;
    QTemporaryDir work_;
};

void GuiResultsTest::initTestCase()
{
    QVERIFY(home_.isValid() && work_.isValid());
    // Set before any window exists, so settings go to the temporary folder.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_.path() + "/config").toUtf8());
    addImageFolder(QStringLiteral(PEDIMORA_IMAGES));
    addHelpFolder(QStringLiteral(PEDIMORA_GUIDE_FOLDER));
}

void GuiResultsTest::cleanup()
{
    // Closes top-level windows a test has left behind, for example after a failed check, and then
    // delivers the pending deletions so that none of them reaches the next test.
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the same converter call each time, with RecordingInteraction in place of the windows. If
// the source cannot be written, the report is an empty one, and the comparisons of the callers
// fail on it.
RunReport GuiResultsTest::convertHerd()
{
    ConversionRequest request;
    request.sourcePath = work_.filePath(QStringLiteral("herd.csv"));
    if (!writeBytes(request.sourcePath, kHerd)) return {};
    // An earlier test has left a file of this name. Without the removal, the outcome would depend
    // on which tests ran before.
    QFile::remove(work_.filePath(QStringLiteral("herd.cax")));
    request.destinationPath = work_.filePath(QStringLiteral("herd.cax"));
    // A fixed locale keeps the reading of dates and numbers the same on every machine.
    request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    RecordingInteraction ui;
    const ConversionResult result = runConverter(Converter::CsvToRsd, request, ui);
    return runReport(Converter::CsvToRsd, request, result);
}

void GuiResultsTest::everyFindingListed()
{
    const RunReport report = convertHerd();
    QCOMPARE(report.status, QStringLiteral("Operation completed"));
    // Eight parents without a match and one date of birth make nine. Kid 8 has both, so row 10 of
    // the source appears twice.
    QCOMPARE(report.findings.size(), 9);
    ResultsWindow window(report, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QAbstractItemModel* model = window.table()->model();
    QVERIFY(window.table()->isVisible());
    // All nine, not five and "and 4 more".
    QCOMPARE(model->rowCount(), 9);
    QStringList details;
    // The model has three columns: kind, row and detail. The details are gathered first, so the
    // checks that follow do not depend on their order.
    for (int row = 0; row < model->rowCount(); ++row) details << model->index(row, 2).data().toString();
    // The heading is row 1, Max row 2 and Kid 1 row 3, so Kid 2 is on row 4: the number plus two.
    // Kid 1 is not in the loop because its name, "Kid 1, small", does not fit the pattern.
    for (int kid = 2; kid <= 8; ++kid)
        QVERIFY2(details.contains(QStringLiteral("row %1 (Kid %2): \"Nobody %2\"").arg(kid + 2).arg(kid)),
                 qPrintable(details.join('|')));
    QVERIFY(details.contains(QStringLiteral("row 10 (Kid 8): \"31/31/2020\"")));
    // Before any sorting the date finding comes before the parents, although its row is the last
    // one of the source.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Date of birth not read"));
    QCOMPARE(model->index(0, 1).data().toLongLong(), 10);
    const auto* status = window.findChild<QLabel*>(QStringLiteral("resultStatus"));
    QCOMPARE(status->text(), QStringLiteral("Operation completed\n\nThe new file is:\n")
                                 + QDir::toNativeSeparators(work_.filePath(QStringLiteral("herd.cax"))));
    QStringList buttons;
    for (QPushButton* b : window.findChildren<QPushButton*>()) buttons << b->text();
    QVERIFY(buttons.contains(QStringLiteral("&Open Folder")));
    QVERIFY(buttons.contains(QStringLiteral("&Save report...")));
}

void GuiResultsTest::sortsByAnyColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<Qt::SortOrder>("order");
    QTest::addColumn<QString>("firstDetail");
    QTest::addColumn<QString>("lastDetail");
    // Row 10 has two findings. The date comes before the parent in the report, and the rows below
    // expect that order in both directions: ascending ends with "Nobody 8" and descending starts
    // with "31/31/2020". Findings with equal keys must therefore keep their order when sorted.
    QTest::newRow("row, ascending") << 1 << Qt::AscendingOrder << "row 3 (Kid 1, small): \"Nobody 1\""
                                    << "row 10 (Kid 8): \"Nobody 8\"";
    // Numbers, not text: row 10 after row 9.
    QTest::newRow("row, descending") << 1 << Qt::DescendingOrder << "row 10 (Kid 8): \"31/31/2020\""
                                     << "row 3 (Kid 1, small): \"Nobody 1\"";
    // "Date of birth not read" sorts before "Parent not found"; among the eight parents the
    // report's order stays, so Kid 8 is last.
    QTest::newRow("kind") << 0 << Qt::AscendingOrder << "row 10 (Kid 8): \"31/31/2020\""
                          << "row 10 (Kid 8): \"Nobody 8\"";
    // The detail sorts as text, unlike the row: "row 9" is above "row 10" because 9 is greater
    // than 1. Of the two details for row 10, the one with the digit 3 sorts below the one with N.
    QTest::newRow("detail, descending") << 2 << Qt::DescendingOrder << "row 9 (Kid 7): \"Nobody 7\""
                                        << "row 10 (Kid 8): \"31/31/2020\"";
}

void GuiResultsTest::sortsByAnyColumn()
{
    QFETCH(int, column);
    QFETCH(Qt::SortOrder, order);
    QFETCH(QString, firstDetail);
    QFETCH(QString, lastDetail);
    ResultsWindow window(convertHerd(), false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // As the person does it: a click on the heading, twice for descending.
    QHeaderView* header = window.table()->horizontalHeader();
    // The middle of the section is clicked, since a press near its edge would start to resize the
    // column.
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    // The first click may give either direction, so the second one is made only when the order is
    // not yet the wanted one.
    if (header->sortIndicatorOrder() != order) QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    QCOMPARE(header->sortIndicatorSection(), column);
    QCOMPARE(header->sortIndicatorOrder(), order);
    // The view's own model is read, as it has the rows in the order the person sees.
    const QAbstractItemModel* model = window.table()->model();
    QCOMPARE(model->index(0, 2).data().toString(), firstDetail);
    QCOMPARE(model->index(model->rowCount() - 1, 2).data().toString(), lastDetail);
}

void GuiResultsTest::savedReport_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("csv");
    // The extension of the name decides the format, whatever its case, and a name without one
    // gives text.
    QTest::newRow("text") << "report.txt" << false;
    QTest::newRow("CSV") << "report.csv" << true;
    QTest::newRow("CSV, upper case") << "REPORT.CSV" << true;
    QTest::newRow("no extension: text") << "report" << false;
}

void GuiResultsTest::savedReport()
{
    QFETCH(QString, name);
    QFETCH(bool, csv);
    const RunReport report = convertHerd();
    ResultsWindow window(report, false);
    const QString path = work_.filePath(name);
    // Removes the file of an earlier run, so that what is read back was written by this call.
    QFile::remove(path);
    QVERIFY(window.saveReportAs(path));
    const QString saved = QString::fromUtf8(fileBytes(path));
    // After the split, the final line end leaves one empty string at the end of the list. Taking
    // it off both proves that the line end is there and keeps it out of the counts below.
    QStringList lines = saved.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.takeLast(), QString());  // ends with a line end
    if (csv) {
        // One heading line and nine findings.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines[0], QStringLiteral("kind,row,detail"));
        // The detail contains quotes, so the field is put in quotes and each quote inside is
        // doubled: "31/31/2020" is written as ""31/31/2020"", and the third quote at the end
        // closes the field. The comma in "Kid 1, small" on the next line stays inside its field in
        // the same way.
        QCOMPARE(lines[1], QStringLiteral("Date of birth not read,10,\"row 10 (Kid 8): \"\"31/31/2020\"\"\""));
        QCOMPARE(lines[2], QStringLiteral("Parent not found,3,\"row 3 (Kid 1, small): \"\"Nobody 1\"\"\""));
        QCOMPARE(lines[9], QStringLiteral("Parent not found,10,\"row 10 (Kid 8): \"\"Nobody 8\"\"\""));
    } else {
        QCOMPARE(lines.mid(0, 4), (QStringList{"Pedimora File Converter report",
                                               "Source: " + QDir::toNativeSeparators(report.source),
                                               "New file: " + QDir::toNativeSeparators(report.newFile),
                                               "Operation completed"}));
        // Every line under its heading: none of them cut to five.
        QVERIFY(lines.contains("8 parent name(s) matched no animal and were not linked:"));
        // Kid 2 to Kid 8 on source rows 4 to 10, the same sum as in everyFindingListed.
        for (int kid = 2; kid <= 8; ++kid)
            QVERIFY(lines.contains(QStringLiteral("row %1 (Kid %2): \"Nobody %2\"").arg(kid + 2).arg(kid)));
        QVERIFY2(!saved.contains(QStringLiteral("more")), qPrintable(saved));
    }
}

void GuiResultsTest::reportThatCannotBeSaved()
{
    ResultsWindow window(convertHerd(), false);
    // The folder does not exist, so the file cannot be created there.
    const QString path = work_.filePath(QStringLiteral("no such folder/report.txt"));
    // Must exist before the save: the message about the failure is modal, and without an answer
    // the call would not return.
    ModalAnswerer answerer;
    QVERIFY(!window.saveReportAs(path));
    QCOMPARE(answerer.seen.size(), 1);
    // Compares the start alone, because the reason that follows the line break is worded by the
    // system.
    QVERIFY2(answerer.seen[0].text.startsWith(
                 QStringLiteral("The report could not be saved as %1:\n").arg(QDir::toNativeSeparators(path))),
             qPrintable(answerer.seen[0].text));
    QVERIFY(!QFile::exists(path));
}

void GuiResultsTest::oneWindowAfterARunFromTheMainWindow()
{
    const QString source = work_.filePath(QStringLiteral("from window.csv"));
    QVERIFY(writeBytes(source, kHerd));
    QFile::remove(work_.filePath(QStringLiteral("from window.cax")));
    const QString saved = work_.filePath(QStringLiteral("from window report.csv"));
    QFile::remove(saved);
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.optFromCsv()->click();
    main.optToRsd()->click();
    main.txtFilePath()->setText(source);
    // Save report... and its file dialog, then Close.
    ModalAnswerer answerer({QStringLiteral("button:&Save report..."), QStringLiteral("file:") + saved});
    main.cmdConvert()->click();
    // One window, no box after it: the findings are in it.
    QCOMPARE(answerer.seen.size(), 2);
    QCOMPARE(answerer.seen[0].kind, QStringLiteral("results"));
    QVERIFY(answerer.seen[0].text.startsWith(QStringLiteral("Operation completed\n\nThe new file is:\n")));
    QCOMPARE(answerer.seen[1].kind, QStringLiteral("file"));
    // The file dialog starts in the folder where the source and the new file are, not in the home
    // folder.
    QCOMPARE(answerer.seen[1].folder, work_.path());
    const QByteArray csv = fileBytes(saved);
    // Ten line ends: the heading and nine findings, as in the report saved directly.
    QCOMPARE(csv.count("\r\n"), 10);
    QVERIFY(csv.startsWith("kind,row,detail\r\n"));
}

void GuiResultsTest::linesInErrorAskedWithPlainButtons()
{
    // A folder of its own, so that a "Converter Errors.txt" found here can come from this run
    // alone.
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("shifted.csv"));
    // The heading has two columns and the Pup line three, which makes it the one line in error;
    // Max and Dot are left to convert.
    QVERIFY(writeBytes(source, "Name,Sex\r\nMax,m\r\nPup,f,extra\r\nDot,f\r\n"));
    MainWindow main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.optFromCsv()->click();
    main.optToRsd()->click();
    main.txtFilePath()->setText(source);
    // List the lines, then go on without them.
    ModalAnswerer answerer({QStringLiteral("no"), QStringLiteral("no")});
    main.cmdConvert()->click();
    QCOMPARE(answerer.seen.size(), 3);
    QCOMPARE(answerer.seen[0].title, QStringLiteral("Invalid file"));
    // Compared as sets, because the order of buttons in a message box depends on the platform.
    QCOMPARE(QSet<QString>(answerer.seen[0].buttons.cbegin(), answerer.seen[0].buttons.cend()),
             (QSet<QString>{"Stop", "List all such lines"}));
    QCOMPARE(answerer.seen[1].title, QStringLiteral("Error Report"));
    QCOMPARE(QSet<QString>(answerer.seen[1].buttons.cbegin(), answerer.seen[1].buttons.cend()),
             (QSet<QString>{"Stop", "Go on without these lines"}));
    // The report is beside the source, and the question says where.
    const QString report = folder.filePath(QStringLiteral("Converter Errors.txt"));
    QVERIFY(QFile::exists(report));
    QVERIFY2(answerer.seen[1].text.contains(QDir::toNativeSeparators(report)), qPrintable(answerer.seen[1].text));
    // The home folder is a temporary one, so a Desktop in it would mean that the error report had
    // been written there.
    QVERIFY(!QFileInfo::exists(home_.filePath(QStringLiteral("Desktop"))));
    QCOMPARE(answerer.seen[2].kind, QStringLiteral("results"));
    // Going on without the line in error still produces the converted file, and the results window
    // is shown as after any other run.
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("shifted.cax"))));
}

void GuiResultsTest::checkNamesWhatTheSourceIs_data()
{
    QTest::addColumn<QString>("fixtureName");  // empty: no file at all
    QTest::addColumn<QString>("savedAs");
    QTest::addColumn<QString>("firstRow");  // "What: found" of the table's first row
    // The content decides and not the extension: a workbook saved as book.csv is reported by its
    // sheet.
    QTest::newRow("a workbook named .csv") << "two-sheets.xlsx" << "book.csv" << "Sheet: Herd";
    QTest::newRow("a missing file") << "" << "nowhere.csv" << "File: The file %1 does not exist.";
}

void GuiResultsTest::checkNamesWhatTheSourceIs()
{
    QFETCH(QString, fixtureName);
    QFETCH(QString, savedAs);
    QFETCH(QString, firstRow);
    const QString source = work_.filePath(savedAs);
    // QFile::copy does not overwrite an existing file, and the row for the missing file needs the
    // path to be free.
    QFile::remove(source);
    if (!fixtureName.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(PEDIMORA_FIXTURES "/workbooks/") + fixtureName, source));
    CsvCheckDialog dialog(checkCsvFile(source, ImportTarget::Rsd, QLocale::c()));
    QStringList rows;
    for (int row = 0; row < dialog.table()->rowCount(); ++row)
        rows << dialog.table()->item(row, 0)->text() + ": " + dialog.table()->item(row, 1)->text();
    // value(0) gives an empty string for an empty table, so that case ends in a failed comparison
    // and not in a crash. The path takes the place of %1 in the row for the missing file; the
    // other row has no %1 and stays as it is.
    QCOMPARE(rows.value(0), firstRow.arg(QDir::toNativeSeparators(source)));
    QVERIFY2(!rows.join('|').contains("Separator"), qPrintable(rows.join('|')));
    if (fixtureName.isEmpty()) {
        // Only that: no separator, no conclusion about a conversion.
        QCOMPARE(rows.size(), 1);
        // The dialog is never shown, so isVisible would be false for any label in it. isHidden is
        // true only when the label itself has been hidden.
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("lblConclusion"))->isHidden());
    } else {
        QVERIFY(rows.contains("Animals: 2"));
    }
}

QTEST_MAIN(GuiResultsTest)
#include "tst_gui_results.moc"
