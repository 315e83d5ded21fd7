// Workbooks in the conversions: a herd as a workbook gives the RSD tables
// its CSV file gives; workbooks that cannot be read stop the run with a
// message naming the file and the sheet and leave nothing behind; the
// command line's --from, --sheet and --check; and an RSD export as .xlsx
// read back into the same tables.

#include "cav_test_support.h"
#include "cli_runner.h"
#include "convert/csv_check.h"
#include "csv/csv_reader.h"
#include "csv/workbook_reader.h"
#include "dispatch/dispatch.h"
#include "recording_interaction.h"
#include "table_dump.h"

#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace pedimora;
using pedimora::test::RecordingInteraction;
using pedimora::test::dumpRows;
using pedimora::test::linesOf;
using pedimora::test::runCli;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(PEDIMORA_FIXTURES "/") + name;
}

const QString kTree = QStringLiteral(
    "SELECT id, name, Colour, Breed, Sex, DOB, Notes, fatherId, motherId, Cage, Tag, Prefix, Suffix, CallName "
    "FROM tree ORDER BY id");

struct Run {
    ConversionResult result;
    QStringList messages;
};

Run convert(Converter converter, const QString& source, const QString& destination, const CsvChoices& choices = {})
{
    ConversionRequest request;
    request.sourcePath = source;
    request.destinationPath = destination;
    request.locale = QLocale(QLocale::English, QLocale::UnitedKingdom);
    request.csv = choices;
    RecordingInteraction ui;
    ui.answers.insert(Question::UnmatchedColumns, true);
    ui.answers.insert(Question::MissingSex, true);
    ui.answers.insert(Question::Overwrite, true);
    Run run{runConverter(converter, request, ui), ui.messages};
    return run;
}

// The sheet's entry of an .xlsx, as written.
QByteArray sheetXml(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    orcus::zip_archive_stream_blob stream(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    orcus::zip_archive archive(&stream);
    archive.load();
    std::vector<unsigned char> xml;
    if (!archive.read_file_entry("xl/worksheets/sheet1.xml", xml)) return {};
    return QByteArray(reinterpret_cast<const char*>(xml.data()), qsizetype(xml.size()));
}

// One cell's element in a sheet's XML.
QByteArray cellXml(const QByteArray& xml, const char* reference)
{
    const qsizetype start = xml.indexOf(QByteArray("<c r=\"") + reference + '"');
    if (start < 0) return {};
    const qsizetype end = xml.indexOf("</c>", start);
    return end < 0 ? xml.mid(start) : xml.mid(start, end + 4 - start);
}

}  // namespace

Q_DECLARE_METATYPE(ConversionFailure::Kind)

class TestWorkbookConversion : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    pedimora::test::OdbcSandbox odbc_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        qputenv("HOME", dir_.path().toUtf8());
    }

    void sameHerdAsItsCsvFile_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("fromKind");
        QTest::addColumn<QString>("savedAs");  // the name it is converted under
        QTest::newRow("xlsx") << "small-herd.xlsx" << "" << "small-herd.xlsx";
        QTest::newRow("ods") << "small-herd.ods" << "" << "small-herd.ods";
        QTest::newRow("xls") << "small-herd.xls" << "" << "small-herd.xls";
        // A workbook whose name does not say what it is.
        QTest::newRow("xlsx named .dat") << "small-herd.xlsx" << "xlsx" << "herd.dat";
        // One whose name says it is a CSV file: its bytes tell.
        QTest::newRow("xlsx named .csv") << "small-herd.xlsx" << "" << "herd.csv";
        QTest::newRow("ods named .csv, --from csv") << "small-herd.ods" << "csv" << "herd.csv";
        QTest::newRow("xls named .txt") << "small-herd.xls" << "" << "herd.txt";
    }
    void sameHerdAsItsCsvFile()
    {
        QFETCH(QString, workbook);
        QFETCH(QString, fromKind);
        QFETCH(QString, savedAs);
        const Run fromCsv = convert(Converter::CsvToRsd, fixture("workbooks/small-herd.csv"),
                                    path("from-csv.cax"));
        QVERIFY2(fromCsv.result.status == ConversionResult::Status::Completed, qPrintable(fromCsv.messages.join('\n')));
        const QString source = path(savedAs);
        QFile::remove(source);
        QVERIFY(QFile::copy(fixture("workbooks/" + workbook), source));
        CsvChoices choices;
        choices.sourceKind = fromKind;
        const Run fromBook = convert(Converter::CsvToRsd, source, path("from-book.cax"), choices);
        QVERIFY2(fromBook.result.status == ConversionResult::Status::Completed, qPrintable(fromBook.messages.join('\n')));
        const QStringList expected = dumpRows(path("from-csv.cax"), kTree);
        QVERIFY(expected.size() > 3);
        QCOMPARE(dumpRows(path("from-book.cax"), kTree), expected);
    }

    void unreadableWorkbookStopsTheRun_data()
    {
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<ConversionFailure::Kind>("kind");
        // Texts the message holds beside the file's name.
        QTest::addColumn<QStringList>("words");
        using Kind = ConversionFailure::Kind;
        QTest::newRow("protected xlsx") << "protected.xlsx" << "" << Kind::WorkbookProtected << QStringList{"password"};
        QTest::newRow("protected ods") << "protected.ods" << "" << Kind::WorkbookProtected << QStringList{"password"};
        QTest::newRow("protected xls") << "protected.xls" << "" << Kind::WorkbookProtected << QStringList{"password"};
        QTest::newRow("damaged xlsx") << "damaged.xlsx" << "" << Kind::WorkbookDamaged << QStringList{"damaged"};
        QTest::newRow("damaged xls") << "damaged.xls" << "" << Kind::WorkbookDamaged << QStringList{"damaged"};
        // Hostile files found by fuzzing, each refused as damaged before the
        // library that would misread it reads it.
        const QList<std::pair<const char*, const char*>> found{
            // A zip entry that declares gigabytes from a few kilobytes.
            {"zip entry size beyond its bytes", "orcus-zip-entry-size-oom.xlsx"},
            // A compound file directory entry whose name is longer than its
            // field (which FreeXL reads past), where FreeXL finds the
            // directory or at the file's start.
            {"xls directory name beyond its field", "freexl-iconv-stack-overread.xls"},
            {"xls directory sector number that wraps", "freexl-directory-sector-wrap-overread.xls"},
            // The input after which FreeXL's heap had outgrown the fuzzer: a
            // sheet listed twice (FreeXL allocates the cells of the first
            // anew for the second and loses the first block) and a last
            // record that runs past the end of its stream.
            {"xls sheet whose cells FreeXL would allocate twice", "freexl-heap-growth-oom.xls"},
            // A number format whose text declares more characters than its
            // record holds, which FreeXL copies from past its record buffer.
            {"xls number format text beyond its record", "freexl-format-text-overread.xls"},
            // Three more FreeXL faults found from the fixtures (two
            // over-reads and a crash inside freexl_open).
            {"xls text beyond its record", "freexl-text-beyond-record-overread.xls"},
            {"xls sector beyond the file", "freexl-sector-beyond-file-overread.xls"},
            {"xls dimensions beyond its cells", "freexl-dimensions-beyond-cells-segv.xls"},
        };
        for (const auto& [row, file] : found)
            QTest::newRow(row) << QStringLiteral("../../../fuzz/findings/") + QLatin1String(file) << "" << Kind::WorkbookDamaged
                               << QStringList{"damaged"};
        QTest::newRow("no data") << "no-data.ods" << "" << Kind::WorkbookWithoutData << QStringList{"No sheet"};
        QTest::newRow("no such sheet") << "two-sheets.xlsx" << "Births" << Kind::SheetNotFound
                                       << QStringList{"\"Births\"", "Empty, Herd, Notes"};
        QTest::newRow("empty sheet") << "two-sheets.xlsx" << "Empty" << Kind::SheetEmpty << QStringList{"\"Empty\""};
        QTest::newRow("no name heading") << "two-sheets.ods" << "notes" << Kind::SheetWithoutNameHeading
                                         << QStringList{"\"Notes\"", "NAME"};
    }
    void unreadableWorkbookStopsTheRun()
    {
        QFETCH(QString, workbook);
        QFETCH(QString, sheet);
        QFETCH(ConversionFailure::Kind, kind);
        QFETCH(QStringList, words);
        const QString source = fixture("workbooks/" + workbook);
        const QString destination = path("refused.cax");
        CsvChoices choices;
        choices.sheet = sheet;
        const Run run = convert(Converter::CsvToRsd, source, destination, choices);
        QCOMPARE(run.result.status, ConversionResult::Status::Failed);
        QCOMPARE(run.result.failure.kind, kind);
        QVERIFY(!QFile::exists(destination));
        QCOMPARE(QDir(dir_.path()).entryList({"*partial*"}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(run.messages.size(), 1);
        QVERIFY2(run.messages[0].contains(source), qPrintable(run.messages[0]));
        for (const QString& word : words) QVERIFY2(run.messages[0].contains(word), qPrintable(run.messages[0]));

        // The check refuses it with the same words.
        const CsvCheckReport report = checkCsvFile(source, ImportTarget::Rsd, QLocale::c(), choices);
        QVERIFY(report.refusal.contains(source));
        QVERIFY(formatCsvCheck(report).startsWith("Sheet: "));
    }

    void theSheetNamedIsRead()
    {
        CsvChoices choices;
        choices.sheet = QStringLiteral("Herd");
        const Run run = convert(Converter::CsvToRsd, fixture("workbooks/two-sheets.xls"), path("sheet.cax"), choices);
        QVERIFY2(run.result.status == ConversionResult::Status::Completed, qPrintable(run.messages.join('\n')));
        QCOMPARE(dumpRows(path("sheet.cax"), "SELECT name, Sex FROM tree ORDER BY id"),
                 QStringList({"Max|male", "Bella|female"}));
    }

    void commandLineReadsWorkbooks()
    {
        const QString source = path("cli-herd.bin");
        QVERIFY(QFile::copy(fixture("workbooks/two-sheets.ods"), source));
        // Without --from the kind cannot be told; --from ods reads it.
        QCOMPARE(runCli({"--to", "rsd", source}, dir_.path()).exitCode, 2);
        const auto converted = runCli({"--from", "ods", "--to", "rsd", "--yes", source}, dir_.path());
        QCOMPARE(converted.exitCode, 0);
        QCOMPARE(dumpRows(path("cli-herd.cax"), "SELECT name FROM tree ORDER BY id"), QStringList({"Max", "Bella"}));

        const auto check = runCli({"--check", "--sheet", "Notes", fixture("workbooks/two-sheets.xlsx")}, dir_.path());
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.startsWith("Sheet: Notes\nThe file cannot be converted:\n"), qPrintable(check.out));
        const auto good = runCli({"--check", fixture("workbooks/two-sheets.xlsx")}, dir_.path());
        QVERIFY2(good.out.startsWith("Sheet: Herd\nHeadings:\n"), qPrintable(good.out));
        QVERIFY(good.out.contains("Animals: 2\n"));
    }

    // The check names a workbook by its sheet whatever its file is called,
    // and of a missing file says only that it is missing.
    void checkNamesWhatTheSourceIs_data()
    {
        QTest::addColumn<QString>("fixtureName");  // empty: no file at all
        QTest::addColumn<QString>("savedAs");
        QTest::addColumn<QString>("start");
        QTest::newRow("xlsx named .csv") << "two-sheets.xlsx" << "book.csv" << "Sheet: Herd\nHeadings:\n";
        QTest::newRow("xls named .txt") << "two-sheets.xls" << "book.txt" << "Sheet: Herd\nHeadings:\n";
        QTest::newRow("missing .csv") << "" << "nowhere.csv" << "";
        QTest::newRow("missing .xlsx") << "" << "nowhere.xlsx" << "";
    }
    void checkNamesWhatTheSourceIs()
    {
        QFETCH(QString, fixtureName);
        QFETCH(QString, savedAs);
        QFETCH(QString, start);
        const QString source = path(savedAs);
        QFile::remove(source);
        if (!fixtureName.isEmpty()) QVERIFY(QFile::copy(fixture("workbooks/" + fixtureName), source));
        const auto check = runCli({"--check", source}, dir_.path());
        if (fixtureName.isEmpty()) {
            QCOMPARE(check.out, "The file " + QDir::toNativeSeparators(source) + " does not exist.\n");
            QCOMPARE(check.exitCode, 1);
        } else {
            QVERIFY2(check.out.startsWith(start), qPrintable(check.out));
            // Nothing about separators, which a workbook does not have.
            QVERIFY(!check.out.contains("Separator"));
            QVERIFY(!check.out.contains("commas"));
        }
    }

    void rsdExportAsWorkbookReadsBack()
    {
        const Run first = convert(Converter::CsvToRsd, fixture("workbooks/small-herd.xlsx"), path("export-src.cax"));
        QVERIFY2(first.result.status == ConversionResult::Status::Completed, qPrintable(first.messages.join('\n')));
        // Named by the dispatch beside the source.
        ConversionRequest request;
        request.sourcePath = path("export-src.cax");
        RecordingInteraction ui;
        const ConversionResult exported = runConverter(Converter::RsdToXlsx, request, ui);
        QVERIFY2(exported.status == ConversionResult::Status::Completed, qPrintable(ui.messages.join('\n')));
        const QString book = path("export-src( tree ).xlsx");
        QCOMPARE(exported.newFile, book);

        const QByteArray xml = sheetXml(book);
        // The heading row frozen, with a filter; the first date of birth a
        // date cell (a day number), a registration number text.
        QVERIFY(xml.contains("state=\"frozen\""));
        QVERIFY(xml.contains("<autoFilter"));
        const QByteArray dob = cellXml(xml, "E2");
        const qint64 day = QDate(1899, 12, 30).daysTo(QDate(2004, 3, 15));
        QVERIFY2(dob.contains("<v>" + QByteArray::number(day) + "</v>") && !dob.contains(" t="), dob.constData());
        QVERIFY2(cellXml(xml, "J2").contains(" t=\"inlineStr\"><is><t>BW-001</t>"), cellXml(xml, "J2").constData());

        // Its rows are the CSV export's, headings and ids included.
        ConversionRequest toCsv;
        toCsv.sourcePath = request.sourcePath;
        RecordingInteraction csvUi;
        QVERIFY(runConverter(Converter::RsdToCsv, toCsv, csvUi).isSuccess());
        CsvGrid cells;
        QVERIFY(readWorkbook(book, cells).ok());
        const QList<QStringList> fromCsv = linesOf(readCsvFile(toCsv.destinationPath, csvUi, ReadingOptions{}).grid);
        const QList<QStringList> fromBook = linesOf(cells);
        QCOMPARE(fromBook.size(), fromCsv.size());
        QVERIFY(fromBook[0].contains("FATHER ID"));
        QCOMPARE(fromBook, fromCsv);

        // Read back, it gives the tables the CSV export gives.
        const Run back = convert(Converter::CsvToRsd, book, path("export-back.cax"));
        QVERIFY2(back.result.status == ConversionResult::Status::Completed, qPrintable(back.messages.join('\n')));
        const Run viaCsv = convert(Converter::CsvToRsd, path("export-src( tree ).csv"), path("export-csv.cax"));
        QVERIFY2(viaCsv.result.status == ConversionResult::Status::Completed, qPrintable(viaCsv.messages.join('\n')));
        const QString wholeTree = QStringLiteral("SELECT * FROM tree ORDER BY id");
        const QStringList expected = dumpRows(path("export-csv.cax"), wholeTree);
        QVERIFY(expected.size() > 3);
        QCOMPARE(dumpRows(path("export-back.cax"), wholeTree), expected);
    }

    void cavExportAsWorkbookHasTheCsvExportsCells()
    {
        QTemporaryDir folder;
        ConversionRequest toCsv;
        toCsv.sourcePath = pedimora::test::copyAccessFixture(QStringLiteral("small-herd.cav"), folder.path());
        QVERIFY(!toCsv.sourcePath.isEmpty());
        ConversionRequest toXlsx = toCsv;
        RecordingInteraction ui;
        QVERIFY(runConverter(Converter::CavToCsv, toCsv, ui)
                    .isSuccess());
        const ConversionResult exported = runConverter(Converter::CavToXlsx, toXlsx, ui);
        QVERIFY2(exported.isSuccess(), qPrintable(ui.messages.join('\n')));
        QCOMPARE(exported.newFile, folder.filePath("small-herd( tree ).xlsx"));

        CsvGrid book;
        QVERIFY(readWorkbook(exported.newFile, book).ok());
        const CsvReading csv = readCsvFile(toCsv.destinationPath, ui, ReadingOptions{});
        QList<QStringList> fromCsv = linesOf(csv.grid);
        QList<QStringList> fromBook = linesOf(book);
        QCOMPARE(fromBook.size(), fromCsv.size());
        QCOMPARE(fromBook[0], fromCsv[0]);
        // Both keep the commas ("Smith, Jr") and line breaks of the values.
        QVERIFY(std::any_of(fromBook.cbegin(), fromBook.cend(),
                            [](const QStringList& cells) { return cells.value(0) == QLatin1String("Smith, Jr"); }));
        QCOMPARE(fromBook, fromCsv);
    }
};

QTEST_GUILESS_MAIN(TestWorkbookConversion)
#include "tst_workbook_conversion.moc"
