// Workbooks read into the row grid: typed cells, sheets, failures, the same
// herd as its CSV file, and a workbook written by the xlsx writer read back.
// The fixtures are made by scripts/make-workbook-fixtures.

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/workbook_cells.h"
#include "csv/workbook_reader.h"
#include "recording_interaction.h"
#include "stores/output_file.h"
#include "stores/xlsx_writer.h"
#include "table_dump.h"

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::linesOf;

using Lines = QList<QStringList>;
using Rows = QList<qsizetype>;

namespace {

// The name is appended as it stands, so it may climb out of the folder with "../", as two rows of
// failures_data do. Whether the file exists is not checked here.
QString fixture(const QString& name)
{
    return QStringLiteral(PEDIMORA_FIXTURES "/workbooks/") + name;
}

// The companion of linesOf: for each grid line, the number of the row it came from. Gaps show
// skipped rows, so {1, 2, 4, 6, 8} means that rows 3, 5 and 7 gave no line.
Rows rowsOf(const CsvGrid& grid)
{
    Rows rows;
    for (qsizetype line = 0; line < grid.lineCount(); ++line) rows << grid.fileRow(line);
    return rows;
}

// The sheet's entry of an .xlsx, as written.
QByteArray sheetXml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // The archive is handed pointers, not copies, so bytes and stream are declared before it and
    // outlive it.
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> xml;
    // A missing entry gives an empty array, as an unreadable file does; the caller's contains()
    // checks then fail.
    if (!archive.read_file_entry("xl/worksheets/sheet1.xml", xml)) return {};
    return QByteArray(reinterpret_cast<const char*>(xml.data()), qsizetype(xml.size()));
}

}  // namespace

// Lets the enums serve as column types of the data tables, which pass their values through
// QVariant.
Q_DECLARE_METATYPE(WorkbookFailure)
Q_DECLARE_METATYPE(XlsxWriteFailure)

class TestWorkbookReading : public QObject {
    Q_OBJECT

private:
    // Shared by the tests that write files and removed with the test object. Each of them uses
    // file names of its own, so that none finds what another left behind.
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // When this fails in initTestCase, Qt Test runs none of the test functions, so the others
        // may take the folder for granted.
        QVERIFY(dir_.isValid());
        // Points the home directory into the temporary folder before any test runs. Test mode is
        // switched off because QStandardPaths would otherwise answer with its own test locations.
        qputenv("HOME", dir_.path().toUtf8());
        QStandardPaths::setTestModeEnabled(false);
    }

    // None of these files is created here: the kind has to come from the name, whatever its case,
    // and from what follows the last dot, as "herd.backup.ods" shows.
    void kinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::newRow("xlsx") << "herd.xlsx" << int(WorkbookKind::Xlsx);
        QTest::newRow("upper case") << "/a/HERD.XLSX" << int(WorkbookKind::Xlsx);
        QTest::newRow("ods") << "herd.backup.ods" << int(WorkbookKind::Ods);
        QTest::newRow("xls") << "herd.xls" << int(WorkbookKind::Xls);
        QTest::newRow("csv") << "herd.csv" << int(WorkbookKind::None);
        // Without a dot there is no extension, even when the whole name spells one.
        QTest::newRow("only the name") << "/a/xlsx" << int(WorkbookKind::None);
        // The extension must match as a whole: "xlsm" begins like "xls" and is still no workbook
        // kind here.
        QTest::newRow("xlsm") << "herd.xlsm" << int(WorkbookKind::None);
    }
    void kinds()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        // Compared as int because the kind column holds int; the enum is not registered as a
        // metatype in this file.
        QCOMPARE(int(workbookKindOf(path)), kind);
        QCOMPARE(isWorkbook(path), kind != int(WorkbookKind::None));
    }

    // The text expected is short and still names the same double. Fixed notation reaches down at
    // least to 0.00001234 and up to twelve digits, while 1e-7 and 1e20 take an exponent of at
    // least two digits.
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 4.0 << "4";
        QTest::newRow("half") << 5.5 << "5.5";
        QTest::newRow("tenth, not 0.1000000000000000055") << 0.1 << "0.1";
        QTest::newRow("twelve digits, no exponent") << 123456789012.0 << "123456789012";
        QTest::newRow("negative") << -3.25 << "-3.25";
        // The sign of a negative zero is dropped, so the cell does not read "-0".
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("small, fixed") << 0.00001234 << "0.00001234";
        QTest::newRow("tiny") << 1e-7 << "1e-07";
        QTest::newRow("huge") << 1e20 << "1e+20";
        // Not a number becomes an empty text rather than "nan".
        QTest::newRow("not a number") << std::nan("") << "";
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(numberText(value)), text);
    }

    // A serial counts days from its origin. From 30 December 1899, serial 61 is 1 March 1900, but
    // serial 1 would be 31 December 1899. Spreadsheets count a 29 February 1900 that did not
    // exist, so serials before it must come out a day later: 1 gives 1900-01-01 and 59 gives
    // 1900-02-28.
    void dates_data()
    {
        QTest::addColumn<double>("serial");
        QTest::addColumn<int>("originYear");
        QTest::addColumn<QString>("text");
        QTest::newRow("1900: first day") << 1.0 << 1899 << "1900-01-01";
        QTest::newRow("1900: before the day that never was") << 59.0 << 1899 << "1900-02-28";
        QTest::newRow("1900: after it") << 61.0 << 1899 << "1900-03-01";
        QTest::newRow("1900: a birthday") << 43526.0 << 1899 << "2019-03-02";
        // The fraction is the time of day: 0.6079513889 of 86400 seconds is 52527 seconds, which
        // is 14:35:27.
        QTest::newRow("with a time") << 38925.6079513889 << 1899 << "2006-07-27 14:35:27";
        // The serial lies about 0.0009 seconds before midnight. Rounding to whole seconds has to
        // carry into the date, and midnight itself is then shown without a time.
        QTest::newRow("a second before midnight rounds on") << 43526.99999999 << 1899 << "2019-03-03";
        QTest::newRow("1904") << 0.0 << 1904 << "1904-01-01";
        QTest::newRow("negative") << -1.0 << 1899 << "";
        // Three million days are over 8200 years, which leads past the year 9999; like a negative
        // serial, that gives an empty text.
        QTest::newRow("past 9999") << 3e6 << 1899 << "";
    }
    void dates()
    {
        QFETCH(double, serial);
        QFETCH(int, originYear);
        QFETCH(QString, text);
        const bool in1900 = originYear == 1899;
        // The origin's month and day follow from its year: 30 December for 1899, 1 January for
        // 1904, where serial 0 is itself the first day.
        QCOMPARE(QString::fromStdString(serialDateText(serial, originYear, in1900 ? 12 : 1, in1900 ? 30 : 1)), text);
    }

    // A format is judged by its date and time letters. Date letters win over time letters when
    // both occur, and the "mm" beside hours means minutes, so "hh:mm" stays a time.
    void numberFormats_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("shown");
        QTest::newRow("day first") << "DD.MM.YYYY" << int(NumberShown::Date);
        QTest::newRow("with time") << "yyyy-mm-dd hh:mm:ss" << int(NumberShown::Date);
        QTest::newRow("locale tag") << "[$-409]d-mmm-yy;@" << int(NumberShown::Date);
        QTest::newRow("time") << "hh:mm" << int(NumberShown::Time);
        // Brackets cannot simply be skipped: [h] makes this a time, while the d in [Red] must not
        // make a date.
        QTest::newRow("elapsed hours") << "[h]:mm" << int(NumberShown::Time);
        QTest::newRow("general") << "General" << int(NumberShown::Number);
        QTest::newRow("colour") << "[Red]0.00" << int(NumberShown::Number);
        // Letters in quotes or after a backslash are literal text. The d, y and s of "days"
        // therefore do not count, nor does the d in the next row, whose code is 0\d.
        QTest::newRow("quoted letters") << "0 \"days\"" << int(NumberShown::Number);
        QTest::newRow("escaped letter") << "0\\d" << int(NumberShown::Number);
        QTest::newRow("accounting") << "_(* #,##0_);_(* (#,##0)" << int(NumberShown::Number);
    }
    void numberFormats()
    {
        QFETCH(QString, code);
        QFETCH(int, shown);
        QCOMPARE(int(numberShownBy(code.toStdString())), shown);
    }

    // An empty sheet name asks for the first sheet with data; sheetRead is the sheet that must
    // then be reported. The rows are numbered from 1 and include the headings.
    void cells_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("apostrophesToDollar");
        QTest::addColumn<QString>("sheetRead");
        QTest::addColumn<QStringList>("sheets");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<Rows>("rows");

        // Date cells in three formats become year-month-day; text dates,
        // numbers stored as text and merged cells keep what they show; the
        // formula's cached results; quotes cleaned, line breaks CR LF;
        // empty and blank rows skipped.
        const Lines typed{
            {"Name", "DOB", "Text date", "RegNo", "Weight", "Formula", "Notes"},
            {"Max", "2019-03-02", "2/3/2019", "0042", "4", "8", "He's big"},
            {"Bella", "2020-12-31", "31.12.2020", "007", "5.5", "Bella", "Line one\r\nLine two"},
            {"Coco", "2006-07-27 14:35:27", "merged", "", "0.1", "", ""},
            {"Dora", "1925-01-01", "", "000", "123456789012", "", "-3.25"},
        };
        // The only apostrophe in the typed cells is in Max's note, so this one cell is all that
        // the option may change.
        Lines typedForCav = typed;
        typedForCav[1][6] = "He$s big";
        // Formula results of each kind; an error and an empty text read
        // empty, a number formatted as a date reads as one.
        const Lines formulas{
            {"Name", "Number", "Text", "Long", "True", "False", "Error", "Empty", "Date"},
            {"Max", "5", "Maximus", QString("ab").repeated(5000), "TRUE", "FALSE", "", "", "2019-03-02"},
            {"Bella", "0.125", "Bella", "", "", "", "", "", "2020-12-31 12:00:00"}};
        const Lines herd{{"Name", "Sex"}, {"Max", "m"}, {"Bella", "f"}};
        // In workbook order: "Empty" comes first, so reading without a sheet name has to pass over
        // it to reach "Herd".
        const QStringList threeSheets{"Empty", "Herd", "Notes"};
        for (const QString extension : {"xlsx", "ods", "xls"}) {
            const QString typedFile = "typed-cells." + extension;
            QTest::addRow("%s: typed cells", qPrintable(extension))
                << typedFile << "" << false << "Herd" << QStringList{"Herd"} << typed << Rows{1, 2, 4, 6, 8};
            QTest::addRow("%s: apostrophes for CAV", qPrintable(extension))
                << typedFile << "" << true << "Herd" << QStringList{"Herd"} << typedForCav << Rows{1, 2, 4, 6, 8};
            QTest::addRow("%s: formulas", qPrintable(extension))
                << "formulas." + extension << "" << false << "Herd" << QStringList{"Herd"} << formulas << Rows{1, 2, 3};
            QTest::addRow("%s: first sheet with data", qPrintable(extension))
                << "two-sheets." + extension << "" << false << "Herd" << threeSheets << herd << Rows{1, 2, 3};
            // Asked for as "notes", the sheet is found and reported with the spelling the workbook
            // has, "Notes".
            QTest::addRow("%s: sheet named in other case", qPrintable(extension))
                << "two-sheets." + extension << "notes" << false << "Notes" << threeSheets
                << Lines{{"Note"}, {"keep dry"}} << Rows{1, 2};
        }
    }
    void cells()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(bool, apostrophesToDollar);
        QFETCH(QString, sheetRead);
        QFETCH(QStringList, sheets);
        QFETCH(Lines, lines);
        QFETCH(Rows, rows);

        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(fixture(file), grid, WorkbookOptions{sheet, apostrophesToDollar, {}});
        // Checked first so that a failed reading shows its detail instead of a mismatch further
        // down.
        QVERIFY2(reading.ok(), qPrintable(reading.detail));
        QCOMPARE(reading.sheet, sheetRead);
        QCOMPARE(reading.sheets, sheets);
        QCOMPARE(reading.columns, lines.first().size());
        QCOMPARE(linesOf(grid), lines);
        QCOMPARE(rowsOf(grid), rows);
        // The list of sheets must be the same without reading any cells, whichever sheet was read
        // above.
        QCOMPARE(listWorkbookSheets(fixture(file)).sheets, sheets);
    }

    // More shared text than one record of an .xls holds, long texts going
    // on from one record into the next, read as the other formats read it.
    void manyStrings_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"xlsx", "ods", "xls"}) QTest::newRow(extension) << extension;
    }
    void manyStrings()
    {
        QFETCH(QString, extension);
        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(fixture("many-strings." + extension), grid);
        QVERIFY2(reading.ok(), qPrintable(reading.detail));
        // One line of headings and 600 animals, so an animal's number is also its line in the
        // grid.
        QCOMPARE(grid.lineCount(), 601);
        QCOMPARE(grid.cellText(37, 0), QStringLiteral("Animal 0037"));
        QCOMPARE(grid.cellText(600, 0), QStringLiteral("Animal 0600"));
        const auto note = [](const char* number, const QString& words, int times) {
            return (QLatin1String(number) + words.repeated(times)).trimmed();
        };
        QCOMPARE(grid.cellText(100, 1), note("100 ", QStringLiteral("\u00e9t\u00e9 "), 750));
        QCOMPARE(grid.cellText(200, 1), note("200 ", QStringLiteral("\u0436\u0438\u0432 "), 500));
        QCOMPARE(grid.cellText(201, 1), QString());
    }

    // sheetNamed is filled only where a sheet was asked for by name. The same empty sheet is thus
    // SheetEmpty when named, while a workbook without any data, read with no name, is
    // NoSheetWithData.
    void failures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<WorkbookFailure>("failure");
        QTest::addColumn<QString>("sheetNamed");

        for (const QString extension : {"xlsx", "ods", "xls"}) {
            QTest::addRow("%s: password", qPrintable(extension))
                << "protected." + extension << "" << WorkbookFailure::PasswordProtected << "";
            QTest::addRow("%s: cut off", qPrintable(extension))
                << "damaged." + extension << "" << WorkbookFailure::Damaged << "";
            QTest::addRow("%s: no sheet with data", qPrintable(extension))
                << "no-data." + extension << "" << WorkbookFailure::NoSheetWithData << "";
            QTest::addRow("%s: no such sheet", qPrintable(extension))
                << "two-sheets." + extension << "Litters" << WorkbookFailure::SheetNotFound << "Litters";
            QTest::addRow("%s: sheet without data", qPrintable(extension))
                << "two-sheets." + extension << "Empty" << WorkbookFailure::SheetEmpty << "Empty";
        }
        // Records that would have FreeXL allocate a sheet's cells anew and
        // lose the block it held.
        QTest::newRow("xls: dimensions given twice") << "dimensions-twice.xls" << "" << WorkbookFailure::Damaged << "";
        QTest::newRow("xls: a sheet without dimensions before the last")
            << "sheet-without-dimensions.xls" << "" << WorkbookFailure::Damaged << "";
        // A sheet declaring 65536 rows of 256 columns for six cells, which
        // FreeXL would allocate.
        QTest::newRow("xls: dimensions beyond the cells")
            << "dimensions-beyond-cells.xls" << "" << WorkbookFailure::Damaged << "";
        // FreeXL gives neither an error nor a workbook for a record it
        // cannot take: damaged, not protected with a password.
        QTest::newRow("xls: a sheet name FreeXL cannot convert")
            << "sheet-name-unconvertible.xls" << "" << WorkbookFailure::Damaged << "";
        // A sheet declaring 3.2 billion rows of no columns (found by
        // fuzzing): read at once, as nothing.
        QTest::newRow("xls: rows without columns")
            << "../../../fuzz/findings/xls-rows-without-columns-timeout.xls" << "" << WorkbookFailure::NoSheetWithData << "";
        QTest::newRow("missing file") << "no-such-file.xlsx" << "" << WorkbookFailure::CannotOpen << "";
        // The file can be opened, so the failure is Damaged, unlike the missing file above.
        QTest::newRow("not a workbook") << "../access/README.md" << "" << WorkbookFailure::Damaged << "";
    }
    void failures()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(WorkbookFailure, failure);
        QFETCH(QString, sheetNamed);

        CsvGrid grid;
        // Gives the grid a line beforehand, so that the count of 0 below proves that a failed
        // reading clears it and leaves no earlier data.
        grid.addLine("left,from,before");
        const WorkbookReading reading = readWorkbook(fixture(file), grid, WorkbookOptions{sheet, false, {}});
        QCOMPARE(reading.failure, failure);
        QCOMPARE(reading.file, fixture(file));
        QCOMPARE(reading.sheet, sheetNamed);
        QCOMPARE(grid.lineCount(), 0);
    }

    void tooManyColumns()
    {
        const QString path = dir_.filePath("wide.xlsx");
        {
            XlsxSheetWriter writer(path, "Wide");
            QStringList headings;
            // The loop includes kMaxCsvFields itself and so makes one heading more than is
            // allowed, the smallest sheet that must be refused.
            for (int c = 0; c <= kMaxCsvFields; ++c) headings << QStringLiteral("F%1").arg(c);
            writer.writeHeadings(headings);
            QVERIFY(writer.close());
        }
        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(path, grid);
        QCOMPARE(reading.failure, WorkbookFailure::TooManyColumns);
        // For this failure the detail is the number of columns found, as plain digits.
        QCOMPARE(reading.detail, QString::number(kMaxCsvFields + 1));
    }

    // The small herd as a workbook reads as its CSV file does, cell by cell
    // and row by row: dates of birth are date cells there, parents' ids numbers.
    void sameHerdAsCsv_data()
    {
        QTest::addColumn<QString>("extension");
        for (const char* extension : {"xlsx", "ods", "xls"}) QTest::newRow(extension) << extension;
    }
    void sameHerdAsCsv()
    {
        QFETCH(QString, extension);
        test::RecordingInteraction ui;
        const CsvReading csv =
            readCsvFile(QStringLiteral(PEDIMORA_FIXTURES "/workbooks/small-herd.csv"), ui, ReadingOptions{});
        // Makes sure the CSV file was read through before its grid serves as the expected result.
        QCOMPARE(csv.outcome, ReadingOutcome::Continue);
        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(fixture("small-herd." + extension), grid);
        QVERIFY2(reading.ok(), qPrintable(reading.detail));
        QCOMPARE(linesOf(grid), linesOf(csv.grid));
        // Row numbers must agree too, so that a row named from the workbook is the same animal's
        // row in the CSV file.
        QCOMPARE(rowsOf(grid), rowsOf(csv.grid));
    }

    // What the writer makes reads back cell for cell, with the headings
    // frozen and filtered.
    void writtenAndReadBack()
    {
        const QString destination = dir_.filePath("herd( tree ).xlsx");
        OutputFile output(destination);
        // The writer fills the temporary path and must be closed before commit(), after which the
        // workbook is read from its destination.
        QVERIFY(output.open(OutputFile::Kind::Database));
        {
            XlsxSheetWriter writer(output.temporaryPath(), "tree");
            writer.writeHeadings({"NAME", "DOB", "TAG/REG.", "NOTES", "DateSold"});
            writer.writeText(0, "O'Brien");
            writer.writeDate(1, QDate(2005, 1, 20));
            // Written as text, so the leading zeros survive; the twenty digits of the second
            // record would likewise lose their last ones as a double.
            writer.writeText(2, "007");
            writer.writeText(3, "Quiet boar\r\ngood with pups");
            writer.writeDateTime(4, QDateTime(QDate(2006, 7, 27), QTime(14, 35, 27)));
            writer.endRecord();
            writer.writeText(0, "Smith, Jr");
            // Columns 1, 3 and 4 are left out of this record and must read back as empty cells in
            // their places.
            writer.writeText(2, "12345678901234567890");
            writer.endRecord();
            QVERIFY(writer.close());
            QVERIFY(!writer.error().isSet());
        }
        QVERIFY(output.commit());

        CsvGrid grid;
        const WorkbookReading reading = readWorkbook(destination, grid);
        QVERIFY2(reading.ok(), qPrintable(reading.detail));
        QCOMPARE(reading.sheets, QStringList{"tree"});
        QCOMPARE(linesOf(grid), (Lines{{"NAME", "DOB", "TAG/REG.", "NOTES", "DateSold"},
                                       {"O'Brien", "2005-01-20", "007", "Quiet boar\r\ngood with pups", "2006-07-27 14:35:27"},
                                       {"Smith, Jr", "", "12345678901234567890", "", ""}}));
        // The grid holds no panes or filters, so these are checked in the sheet's XML.
        const QByteArray xml = sheetXml(destination);
        QVERIFY2(xml.contains("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"), xml.constData());
        // Five columns, A to E, and three rows: the headings and two records.
        QVERIFY2(xml.contains("<autoFilter ref=\"A1:E3\"/>"), xml.constData());
    }

    // A writer destroyed without close() must leave no file, even after a finished record.
    void writerAbandoned()
    {
        const QString path = dir_.filePath("abandoned.xlsx");
        {
            XlsxSheetWriter writer(path, "tree");
            writer.writeHeadings({"NAME"});
            writer.writeText(0, "Max");
            writer.endRecord();
        }
        QVERIFY(!QFile::exists(path));
    }

    // record counts from 1, with 0 for a failure before the first record; column counts from 0,
    // with -1 when no single cell is to blame.
    void writerFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("text");
        QTest::addColumn<XlsxWriteFailure>("failure");
        QTest::addColumn<qint64>("record");
        QTest::addColumn<int>("column");
        // One character more than the 32767 an .xlsx cell can hold. The text goes into the second
        // column of the first record, hence record 1 and column 1.
        QTest::newRow("text too long for a cell") << "long.xlsx" << "tree" << QString(32768, QLatin1Char('x'))
                                                  << XlsxWriteFailure::TextTooLong << qint64(1) << 1;
        QTest::newRow("no such folder") << "no/such/folder/herd.xlsx" << "tree" << "x" << XlsxWriteFailure::CannotWrite
                                        << qint64(2) << -1;
        QTest::newRow("sheet name a sheet cannot have") << "bad-name.xlsx" << "a/b" << "x" << XlsxWriteFailure::CannotWrite
                                                        << qint64(0) << -1;
    }
    void writerFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, sheet);
        QFETCH(QString, text);
        QFETCH(XlsxWriteFailure, failure);
        QFETCH(qint64, record);
        QFETCH(int, column);
        XlsxSheetWriter writer(dir_.filePath(path), sheet);
        // The calls go on whatever has failed before, and none of them is checked: a failure has
        // to be kept until close(). For the bad sheet name the record stays 0 although a whole
        // record follows.
        writer.writeHeadings({"NAME", "NOTES"});
        writer.writeText(0, "Max");
        writer.writeText(1, text);
        writer.endRecord();
        QVERIFY(!writer.close());
        QCOMPARE(writer.error().failure, failure);
        QCOMPARE(writer.error().record, record);
        QCOMPARE(writer.error().column, column);
        // CannotWrite must come with a detail; for a text that is too long, record and column are
        // enough.
        QVERIFY(failure != XlsxWriteFailure::CannotWrite || !writer.error().detail.isEmpty());
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWorkbookReading)
#include "tst_workbook_reading.moc"
