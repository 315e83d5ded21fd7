// A large sheet parsed in pieces on several threads gives exactly the grid
// of parsing it whole: with pieces of any size (none too small), from two
// to forty of them and then about as many as the sheet has rows, so that
// nearly every row start tag is a cut somewhere, every reading must match
// the reading in one piece line by line, cell by cell and row by row, and
// fail alike. Where a
// cut cannot hold (rows inside a group, a table declaring a prefix of its
// own), the sheet must be read whole instead.

#include "csv/csv_grid.h"
#include "csv/workbook_reader.h"
#include "table_dump.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::linesOf;

namespace {

// Joins onto PEDIMORA_FIXTURES at compile time, so that macro must be a string literal. An empty
// name gives the workbooks directory itself, which is how the data function lists the fixtures.
QString fixture(const QString& name)
{
    return QStringLiteral(PEDIMORA_FIXTURES "/workbooks/") + name;
}

// All a reading gives, for comparing two.
struct Read {
    WorkbookReading reading;
    QList<QStringList> lines;
    // For each line of the grid, the row of the file it came from. Two readings can give the same
    // cells and still differ here, for instance when repeated or skipped rows are miscounted.
    QList<qsizetype> rows;
};

// Takes the result out of the grid by value. The test passes one grid to reading after reading, so
// the expected result must not depend on what the grid holds later.
Read outcome(const WorkbookReading& reading, const CsvGrid& grid)
{
    Read read{reading, linesOf(grid), {}};
    for (qsizetype line = 0; line < grid.lineCount(); ++line) read.rows << grid.fileRow(line);
    return read;
}

// A failed QCOMPARE returns from this helper only, not from the test function, so the caller has
// to ask QTest::currentTestFailed() afterwards. The number of pieces joined is left out on
// purpose: it may differ between readings that are otherwise equal.
void compare(const Read& pieces, const Read& whole)
{
    QCOMPARE(pieces.reading.failure, whole.reading.failure);
    QCOMPARE(pieces.reading.detail, whole.reading.detail);
    QCOMPARE(pieces.reading.sheet, whole.reading.sheet);
    QCOMPARE(pieces.reading.sheets, whole.reading.sheets);
    QCOMPARE(pieces.reading.columns, whole.reading.columns);
    QCOMPARE(pieces.lines, whole.lines);
    QCOMPARE(pieces.rows, whole.rows);
}

// Returns true only if every entry and the archive's closing succeeded. The entries are written in
// the order given.
bool writeZip(const QString& path, const QList<std::pair<QByteArray, QByteArray>>& entries)
{
    zipFile out = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!out) return false;
    bool written = true;
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        // The chain stops at the first step that fails, and once written is false the later
        // entries are skipped, though the loop runs on. Each entry has to be opened, written and
        // closed before the next one.
        written = written &&
                  zipOpenNewFileInZip64(out, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0) ==
                      ZIP_OK &&
                  zipWriteInFileInZip(out, bytes.constData(), unsigned(bytes.size())) == ZIP_OK &&
                  zipCloseFileInZip(out) == ZIP_OK;
    }
    // zipClose stands on the left so that it runs even when an entry failed. The other way round,
    // the short circuit would leave the archive open.
    return zipClose(out, nullptr) == ZIP_OK && written;
}

// An .ods of that content.xml body (inside office:spreadsheet), and
// nothing else.
bool writeOds(const QString& path, const QByteArray& spreadsheet)
{
    // The prefixes office, table and text are declared here on the root, so the fragments made by
    // cell, row and table can use them without declaring them. The body goes in as it is,
    // unescaped, which lets a case put broken markup into the file.
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
        "<office:automatic-styles/><office:body><office:spreadsheet>" +
        spreadsheet + "</office:spreadsheet></office:body></office:document-content>";
    return writeZip(path, {{"content.xml", content}});
}

// An .xlsx of those sheets (each the rows inside its sheetData), with the
// shared strings "Name", "Sire", "A", "B".
bool writeXlsx(const QString& path, const QList<QByteArray>& sheets)
{
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    QByteArray workbook = "<?xml version=\"1.0\"?><workbook " + ns + "><sheets>";
    QByteArray relationships = "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"s\" Type=\"" + rel +
                               "sharedStrings\" Target=\"sharedStrings.xml\"/>";
    QList<std::pair<QByteArray, QByteArray>> entries;
    // Sheets are numbered from 1: the first is named S1, has the relationship r1 and lies in
    // sheet1.xml. A case that asks for "S2" therefore gets the second item of the list.
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"r" + n + "\"/>";
        relationships += "<Relationship Id=\"r" + n + "\" Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet" + n +
                         ".xml\"/>";
        // The dimension says A1 and the merge says A2:A3 whatever rows are passed in, so neither
        // describes the real extent of the sheet. The merge comes after sheetData, behind the last
        // row.
        entries.append({"xl/worksheets/sheet" + n + ".xml",
                        "<?xml version=\"1.0\"?>\n<worksheet " + ns + "><dimension ref=\"A1\"/><sheetData>" + sheets[i] +
                            "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A2:A3\"/></mergeCells></worksheet>"});
    }
    entries.append({"xl/workbook.xml", workbook + "</sheets></workbook>"});
    entries.append({"xl/_rels/workbook.xml.rels", relationships + "</Relationships>"});
    // The order fixes the indexes that shared() uses, 0 to 3. Index 2 is split into two runs, "A"
    // and " a", so its text has to be put together from both; xml:space keeps the blank in front
    // of the second.
    entries.append({"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns +
                                                "><si><t>Name</t></si><si><t>Sire</t></si><si><r><t>A</t></r>"
                                                "<r><t xml:space=\"preserve\"> a</t></r></si><si><t>B</t></si></sst>"});
    return writeZip(path, entries);
}

// With an empty r the attribute is left out altogether, and the row's place follows only from the
// rows before it.
QByteArray xlsxRow(const QByteArray& r, const QByteArray& cells)
{
    return "<row" + (r.isEmpty() ? QByteArray() : " r=\"" + r + "\"") + ">" + cells + "</row>";
}

// The index points into the string table written by writeXlsx, so it must be from 0 to 3. An empty
// r leaves the cell's reference out.
QByteArray shared(int index, const QByteArray& r = {})
{
    return "<c" + (r.isEmpty() ? QByteArray() : " r=\"" + r + "\"") + " t=\"s\"><v>" + QByteArray::number(index) +
           "</v></c>";
}

// The text is put into the markup unescaped, so callers must pass it ready for XML. The cell never
// carries a reference.
QByteArray inlineText(const QByteArray& text)
{
    return "<c t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Gives count + 1 rows, the header being row 1. Item i lands in row i + 2: i = 0 gives A2 with
// shared string 2 and B2 with 0.5, i = 1 gives A3 with string 3 and B3 with 1.5.
QByteArray xlsxHerd(int count)
{
    QByteArray rows = xlsxRow("1", shared(0, "A1") + shared(1, "B1"));
    for (int i = 0; i < count; ++i) {
        const QByteArray r = QByteArray::number(i + 2);
        rows += "\n" + xlsxRow(r, shared(2 + i % 2, "A" + r) + "<c r=\"B" + r + "\"><v>" + QByteArray::number(i) + ".5</v></c>");
    }
    return rows;
}

// The attributes are appended straight to the tag name, so they must begin with a space. The text
// is not escaped; one case relies on that to pass a CDATA section.
QByteArray cell(const QByteArray& text, const QByteArray& attributes = {})
{
    return "<table:table-cell" + attributes + "><text:p>" + text + "</text:p></table:table-cell>";
}

// As with cell, attributes must begin with a space.
QByteArray row(const QByteArray& cells, const QByteArray& attributes = {})
{
    return "<table:table-row" + attributes + ">" + cells + "</table:table-row>";
}

QByteArray table(const QByteArray& name, const QByteArray& rows)
{
    return "<table:table table:name=\"" + name + "\"><table:table-column/>" + rows + "</table:table>";
}

// Gives count + 1 rows, each call with a header of its own, so herdRows(3) + herdRows(2) makes 4 +
// 3 = 7 rows with a second header in the middle. The day is 1 + i % 9 to stay a single digit after
// the "0": i = 8 gives 2019-03-09, i = 9 starts again at 2019-03-01.
QByteArray herdRows(int count)
{
    QByteArray rows = row(cell("Name") + cell("Sire") + cell("Born"));
    for (int i = 0; i < count; ++i)
        rows += "\n" + row(cell("A" + QByteArray::number(i)) + cell("S" + QByteArray::number(i % 3)) +
                           cell("2019-03-0" + QByteArray::number(1 + i % 9),
                                " office:value-type=\"date\" office:date-value=\"2019-03-0" +
                                    QByteArray::number(1 + i % 9) + "\""));
    return rows;
}

}  // namespace

class TestWorkbookPieces : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds this by its name, that of the test plus _data, and runs the test once for each
    // row added here. Renaming one means renaming both.
    void piecesReadAsOnePiece_data();
    void piecesReadAsOnePiece();
};

void TestWorkbookPieces::piecesReadAsOnePiece_data()
{
    // Each row below must stream its values in the order and with the types of these columns. Of
    // file, spreadsheet and sheets one is filled in, and the other two stay empty.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("spreadsheet");  // an .ods made of it, when not empty
    QTest::addColumn<QList<QByteArray>>("sheets");  // an .xlsx made of them, when not empty
    QTest::addColumn<QString>("sheet");
    // Whether some pieces must join up (else every reading is whole).
    QTest::addColumn<bool>("joins");

    const QStringList fixtures = QDir(fixture({})).entryList({"*.xlsx", "*.ods"}, QDir::Files, QDir::Name);
    // Rows without data join up as any do.
    for (const QString& name : fixtures) {
        // The expectation hangs on the file's name: a new fixture that cannot be read has to start
        // with "damaged" or "protected", or the last check of the test fails.
        const bool read = !name.startsWith("damaged") && !name.startsWith("protected");
        QTest::newRow(qPrintable(name)) << fixture(name) << QByteArray() << QList<QByteArray>() << QString() << read;
    }
    QTest::newRow("two-sheets.ods Notes") << fixture("two-sheets.ods") << QByteArray() << QList<QByteArray>() << "Notes"
                                          << true;
    QTest::newRow("two-sheets.xlsx Herd") << fixture("two-sheets.xlsx") << QByteArray() << QList<QByteArray>() << "Herd"
                                          << true;

    QTest::newRow("xlsx plain") << QString() << QByteArray() << QList<QByteArray>{xlsxHerd(8)} << QString() << true;
    // Rows without a number count on from the row before, which makes these 1, 2, 5, 6 and 7. A
    // piece that begins at such a row cannot tell its number from its own text.
    QTest::newRow("xlsx rows and cells without numbers")
        << QString() << QByteArray()
        << QList<QByteArray>{xlsxRow({}, shared(0) + shared(1)) + xlsxRow({}, shared(2) + inlineText("x")) +
                             xlsxRow("5", shared(3, "B5")) + xlsxRow({}, inlineText("y") + inlineText("\"z\"")) +
                             xlsxRow({}, shared(2))}
        << QString() << true;
    // The row numbers run 1, 3, 3, 2, 4, 4, 6, 6, so a cut can fall between two rows of the same
    // number, or just before one that goes back.
    QTest::newRow("xlsx rows out of order and given twice")
        << QString() << QByteArray()
        << QList<QByteArray>{xlsxRow("1", shared(0, "A1") + shared(1, "B1")) + xlsxRow("3", shared(2, "A3")) +
                             xlsxRow("3", shared(3, "B3")) + xlsxRow("2", shared(3, "A2")) + xlsxRow("4", "") +
                             xlsxRow("4", inlineText("w")) + xlsxRow("6", "<c r=\"A6\" t=\"e\"><v>#N/A</v></c>") +
                             xlsxRow("6", shared(2, "C6"))}
        << QString() << true;
    QTest::newRow("xlsx several sheets")
        << QString() << QByteArray() << QList<QByteArray>{xlsxRow("1", inlineText(" ")), xlsxHerd(4), xlsxHerd(2)}
        << QString() << true;
    QTest::newRow("xlsx several sheets, the second")
        << QString() << QByteArray() << QList<QByteArray>{xlsxHerd(3), xlsxHerd(4)} << QString("S2") << true;
    // Found by fuzzing: the one-piece reading reads every sheet, and fails.
    // A reading that fails reports no pieces.
    QTest::newRow("xlsx a later sheet damaged")
        << QString() << QByteArray() << QList<QByteArray>{xlsxHerd(4), "<row r=\"1\"><c r=A1><v>1</v></c></row>"}
        << QString() << false;
    QTest::newRow("xlsx damaged after the middle")
        << QString() << QByteArray() << QList<QByteArray>{xlsxHerd(4) + "<row r=\"9\"><c r=A9><v>1</v></c></row>" + xlsxHerd(2)}
        << QString() << false;

    const QByteArray herd = table("Herd", herdRows(12));
    QTest::newRow("plain") << QString() << herd << QList<QByteArray>() << QString() << true;
    // Five row tags stand for 1 + 3 + 1 + 4 + 1 = 10 rows, so D is in row 10. A later piece gets
    // its row numbers right only if the repeats in the earlier ones are counted.
    QTest::newRow("rows repeated") << QString()
                                   << table("Herd", row(cell("Name") + cell("Sire")) +
                                                        row(cell("A", " table:number-columns-repeated=\"2\""),
                                                            " table:number-rows-repeated=\"3\"") +
                                                        row(cell("B") + cell("C")) +
                                                        row("<table:table-cell/>", " table:number-rows-repeated=\"4\"") +
                                                        row(cell("D") + cell("E")))
                                   << QList<QByteArray>() << QString() << true;
    // A cut can part the cell spanning two rows from the covered cell beneath it.
    QTest::newRow("merged cells") << QString()
                                  << table("Herd", row(cell("Name") + cell("Sire") + cell("Dam")) +
                                                       row(cell("A", " table:number-rows-spanned=\"2\"") + cell("B") +
                                                           cell("C")) +
                                                       row("<table:covered-table-cell/>" + cell("D") + cell("E")) +
                                                       row(cell("F", " table:number-columns-spanned=\"2\"") +
                                                           "<table:covered-table-cell/>" + cell("G")))
                                  << QList<QByteArray>() << QString() << true;
    // The widest row, with three cells, comes fifth, so pieces ahead of it see two columns at
    // most. The column count compared at the end must still be that of the whole sheet.
    QTest::newRow("empty rows, wide and narrow")
        << QString()
        << table("Herd", row(cell("Name") + cell("Sire")) + row("<table:table-cell/>") + row(cell("A")) +
                             row(cell("")) + row(cell("B") + cell("C") + cell("D")) + row(cell("E")))
        << QList<QByteArray>() << QString() << true;
    QTest::newRow("text in pieces") << QString()
                                    << table("Herd", row(cell("Name") + cell("Note")) +
                                                         row(cell("A") +
                                                             "<table:table-cell><text:p>one<text:s text:c=\"2\"/>two</text:p>"
                                                             "<text:p>&amp;three</text:p><office:annotation><text:p>no"
                                                             "</text:p></office:annotation></table:table-cell>") +
                                                         row(cell("\"B\"") + cell("it's")))
                                    << QList<QByteArray>() << QString() << true;
    // No sheet is asked for, so the reader chooses between Empty and Herd, and the pieces must
    // lead to the same choice.
    QTest::newRow("first sheet empty") << QString() << table("Empty", row("<table:table-cell/>")) + herd << QList<QByteArray>() << QString()
                                       << true;
    // The row tags of Other lie behind the wanted table; cuts among them must not add lines to
    // Herd.
    QTest::newRow("several sheets, the first") << QString() << herd + table("Other", herdRows(3)) << QList<QByteArray>() << QString() << true;
    QTest::newRow("several sheets, the last")
        << QString() << herd + table("Other", herdRows(3)) << QList<QByteArray>() << QString("Other") << true;
    // The pieces end at the group; the rest is read whole.
    QTest::newRow("rows in a group")
        << QString()
        << table("Herd", herdRows(3) + "<table:table-row-group>" + herdRows(3) + "</table:table-row-group>" + herdRows(2))
        << QList<QByteArray>() << QString() << true;
    // Paragraphs of another namespace under the same prefix are no text.
    QTest::newRow("rows in a group declaring a prefix")
        << QString()
        << table("Herd", herdRows(2) + "<table:table-row-group xmlns:text=\"urn:elsewhere\">" + herdRows(3) +
                             "</table:table-row-group>" + herdRows(2))
        << QList<QByteArray>() << QString() << true;
    // Joining is expected here, unlike in the damaged .xlsx cases: there an attribute lacks its
    // quotes, here an end tag does not fit the cell left open.
    QTest::newRow("damaged after the middle")
        << QString() << table("Herd", herdRows(6) + "<table:table-row><table:table-cell></table:table-row>" + herdRows(3))
        << QList<QByteArray>() << QString() << true;
    // A row start tag where no row starts: in a comment, in a cell's text.
    QTest::newRow("row tags in a comment and in text")
        << QString()
        << table("Herd", herdRows(3) + "<!-- <table:table-row> -->" + herdRows(2) +
                             row(cell("<![CDATA[<table:table-row>]]>") + cell("x")) + herdRows(2))
        << QList<QByteArray>() << QString() << true;
    // The prefix t is used nowhere; declaring it on the table is enough to rule out pieces.
    QTest::newRow("a table declaring a prefix")
        << QString() << "<table:table table:name=\"Herd\" xmlns:t=\"urn:elsewhere\">" + herdRows(6) + "</table:table>"
        << QList<QByteArray>() << QString() << false;
    // The inner table's three row tags look like any others, but a piece begun at one of them
    // would take rows of a cell's content for rows of the sheet.
    QTest::newRow("a table inside a cell")
        << QString()
        << table("Herd", herdRows(2) +
                             row(cell("A") + "<table:table-cell><table:table table:name=\"Inner\">" + herdRows(2) +
                                 "</table:table></table:table-cell>") +
                             herdRows(2))
        << QList<QByteArray>() << QString() << true;
    // The rows past the sheet's last row are not read, wherever a piece
    // begins.
    QTest::newRow("rows to the sheet's end")
        << QString()
        << table("Herd", herdRows(2) + row("<table:table-cell/>", " table:number-rows-repeated=\"1048568\"") +
                             herdRows(8))
        << QList<QByteArray>() << QString() << true;
    // The parser does not match end tags to start tags: here the row ends
    // with its cell still open to the reading, and the rows after it are
    // read as that cell's.
    QTest::newRow("a cell ended by another end tag")
        << QString()
        << table("Herd", herdRows(4) + row(cell("A") + "<table:table-cell></office:annotation>") + herdRows(4))
        << QList<QByteArray>() << QString() << true;
    // The last row covers 200 + 200 = 400 columns with just two cell tags, while the rows ahead of
    // it have one column each.
    QTest::newRow("too wide") << QString()
                              << table("Herd", row(cell("Name")) + row(cell("A")) +
                                                   row(cell("B", " table:number-columns-repeated=\"200\"") +
                                                       cell("C", " table:number-columns-repeated=\"200\"")))
                              << QList<QByteArray>() << QString() << true;
}

void TestWorkbookPieces::piecesReadAsOnePiece()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, spreadsheet);
    QFETCH(QList<QByteArray>, sheets);
    QFETCH(QString, sheet);
    QFETCH(bool, joins);
    // Holds the workbook made for this row of data and deletes it when the function returns, so
    // every reading has to happen before then.
    QTemporaryDir dir;
    if (!spreadsheet.isEmpty()) {
        file = dir.filePath("made.ods");
        QVERIFY(writeOds(file, spreadsheet));
    } else if (!sheets.isEmpty()) {
        file = dir.filePath("made.xlsx");
        QVERIFY(writeXlsx(file, sheets));
    }
    WorkbookOptions options;
    options.sheet = sheet;
    // One piece gives the reading that all others are measured against, which is why no joined
    // pieces may be reported for it.
    options.pieces.count = 1;
    CsvGrid grid;
    const WorkbookReading reading = readWorkbook(file, grid, options);
    QCOMPARE(reading.piecesJoined, 0);
    const Read whole = outcome(reading, grid);

    int joined = 0;
    // Lifts the lower limit on a piece's size, since these sheets are so small that the limit
    // could keep them from being cut.
    options.pieces.smallest = 0;
    // Up to forty pieces, then a cut before nearly every row.
    QList<int> counts;
    // Goes past the number of lines, so that there are more pieces asked for than rows: 9 lines
    // give counts 2 to 21, and from 28 lines on the cap of 40 holds. A failed reading without
    // lines is still tried with 2 to 12.
    for (int count = 2; count <= std::min<qsizetype>(whole.lines.size() + 12, 40); ++count) counts << count;
    // Adds one large count only when the loop has not covered it: 100 lines add 101, while 39
    // lines would give 40, which was already tried.
    if (whole.lines.size() + 1 > 40) counts << int(whole.lines.size() + 1);
    for (const int count : counts) {
        options.pieces.count = count;
        const WorkbookReading r = readWorkbook(file, grid, options);
        // Summed over all counts, because a single count may well join nothing, for instance when
        // its cuts fall where they cannot hold.
        joined += r.piecesJoined;
        compare(outcome(r, grid), whole);
        // Stops at the first count that differs and adds it to the report, as the messages from
        // compare do not say how many pieces were asked for.
        if (QTest::currentTestFailed()) QFAIL(qPrintable(QString("in %1 pieces").arg(count)));
    }
    // Without this check the test would pass even if every reading quietly fell back to reading
    // the sheet whole. It also catches pieces being joined where they must not be.
    QCOMPARE(joined > 0, joins);
}

// Supplies a main without a GUI application. The class is declared in this .cpp, so the moc output
// has to be included below it, under this file's own name.
QTEST_GUILESS_MAIN(TestWorkbookPieces)
#include "tst_workbook_pieces.moc"
