// The reading pass: decoding, splitting into the grid, the comma check with
// its questions, and the error report beside the file.

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/csv_text.h"
#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "recording_interaction.h"
#include "stores/conversion_state.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace pedimora;
using pedimora::test::RecordingInteraction;

// Most tests write a small file into the temporary folder, read it through read(), and compare the
// grid, the misfits and what the recording interaction was asked and told. The others call the
// decoder, the grid or the reading pass directly on bytes. Answers to questions are set before a
// reading; the members grid and misfits hold the result of the latest one, so a test that compares
// two readings has to copy them first.
class TestCsvReading : public QObject {
    Q_OBJECT

private:
    QTemporaryDir home_;

    // Returns the full path, or an empty one when the file cannot be opened, and replaces a file
    // of the same name.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = home_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        f.write(bytes);
        return path;
    }

    // The grid of the last reading pass (readCsvFile returns it); why it
    // ended is said as the dispatch says it.
    CsvGrid grid;
    // One line for each record left out of the grid, such as "row 5: last", replaced at each call
    // of read().
    QStringList misfits;
    // Runs a whole reading of the file named in the request and returns how it ended. The grid is
    // moved into the member and the findings become text, so tests can look at both afterwards,
    // even when the reading stopped early.
    ReadingOutcome read(const ConversionRequest& request, Interaction& ui, const ReadingOptions& options)
    {
        CsvReading reading = readCsvFile(request.sourcePath, ui, options);
        // A failure is handed to the same interaction that the reading itself talks to, so tests
        // find the messages in one list. An empty notice is not passed on, which keeps that list
        // empty after a good reading.
        if (const Notice said = failureNotice(reading.failure, request.settings); !said.text.isEmpty())
            ui.message(said);
        grid = std::move(reading.grid);
        misfits.clear();
        for (const Finding& misfit : reading.misfits) misfits << findingLine(misfit);
        return reading.outcome;
    }

    // Goes by the line's own field count, so an empty last cell shows up: "ok,f," gives three
    // entries. The parameter hides the member grid, which lets tests pass in a grid of their own.
    QStringList lineOf(const CsvGrid& grid, qsizetype line)
    {
        QStringList cells;
        for (qsizetype f = 0; f < grid.fieldCount(line); ++f) cells << grid.cellText(line, f);
        return cells;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        qputenv("HOME", home_.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home_.filePath("config").toUtf8());
        // Test mode would send Qt's standard paths to folders of its own; with it off, they can
        // follow the variables set above.
        QStandardPaths::setTestModeEnabled(false);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // In UTF-8 the two special characters take two and three bytes, in Windows-1252 one each,
        // and in UTF-16 each character here takes two, so small blocks can cut through them.
        const QString accented = QStringLiteral("name\nZo\u00e9 \u20ac");
        QTest::newRow("utf-8") << accented.toUtf8() << accented;
        QTest::newRow("utf-8 with BOM") << QByteArray("\xEF\xBB\xBF") + accented.toUtf8() << accented;
        QStringEncoder le(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("utf-16le with BOM") << QByteArray(le.encode(accented)) << accented;
        QStringEncoder be(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        QTest::newRow("utf-16be with BOM") << QByteArray(be.encode(accented)) << accented;
        // 0xE9 alone is no UTF-8; 0x80 is the euro sign in Windows-1252, not a C1 control.
        QTest::newRow("windows-1252") << QByteArray("name\nZo\xE9 \x80") << accented;
        // Surrogates without their pair, wherever blocks fall: as UTF-8
        // takes them.
        const QByteArray lone = QByteArray::fromHex("feffffff6e706d65ac000000000000872c442c4249b4bbdbdb6edddfac8d6569726549");
        // The expected text comes from Qt, which decodes the bytes in one go; the passage through
        // UTF-8 and back gives a surrogate without a partner the form it has after encoding.
        QTest::newRow("utf-16be, lone surrogates")
            << lone << QString::fromUtf8(QString(QStringDecoder(QStringConverter::Utf16BE).decode(lone)).toUtf8());
        // 0xC3 opens a two-byte sequence whose second byte never comes, so the bytes are not valid
        // UTF-8 and the whole is read as Windows-1252, where 0xC3 is a capital A with tilde.
        QTest::newRow("truncated utf-8 at the end") << QByteArray("ab\xC3") << QStringLiteral("ab\u00c3");
        QTest::newRow("empty") << QByteArray() << QString();
    }
    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // One byte at a time cuts through each multi-byte character, and three at a time cuts
        // UTF-16 units in two. The text must come out the same as with the usual block size.
        for (const qint64 block : {kCsvBlockBytes, qint64(1), qint64(2), qint64(3)}) {
            const QString decoded = decodeCsvBytes(bytes, block);
            QCOMPARE(decoded, text);
        }
    }

    // The encoding the person names is read whatever the bytes look like;
    // without one, the encoding the bytes show is named.
    void chosenEncodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("named");
        const QString accented = QStringLiteral("name\nZo\u00e9 \u20ac");
        // Without the flag these two encoders write no byte-order mark, so the rows that use them
        // have to name the encoding.
        QStringEncoder le(QStringConverter::Utf16LE);
        QStringEncoder be(QStringConverter::Utf16BE);
        QStringEncoder leMarked(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        QTest::newRow("utf-8 told") << accented.toUtf8() << "" << accented << "utf-8";
        QTest::newRow("windows-1252 told") << QByteArray("name\nZo\xE9 \x80") << "" << accented << "windows-1252";
        QTest::newRow("utf-16le told by its mark") << QByteArray(leMarked.encode(accented)) << "" << accented << "utf-16le";
        QTest::newRow("utf-16le without a mark") << QByteArray(le.encode(accented)) << "utf-16le" << accented << "utf-16le";
        QTest::newRow("utf-16be without a mark") << QByteArray(be.encode(accented)) << "utf-16be" << accented << "utf-16be";
        QTest::newRow("utf-16le chosen, mark dropped")
            << QByteArray(leMarked.encode(accented)) << "utf-16le" << accented << "utf-16le";
        // 0xC3 0xA9 is an e with acute accent in UTF-8 and would be taken for that if nothing were
        // chosen. The choice wins, and each byte becomes a character of its own.
        QTest::newRow("windows-1252 that is valid utf-8")
            << QByteArray("Ren\xC3\xA9") << "windows-1252" << QStringLiteral("Ren\u00C3\u00A9") << "windows-1252";
        // A chosen UTF-8 is kept even when the bytes do not fit: the bad byte becomes U+FFFD, and
        // there is no falling back to Windows-1252 as in decoding().
        QTest::newRow("utf-8 chosen for bytes that are not")
            << QByteArray("Zo\xE9 x") << "utf-8" << QStringLiteral("Zo\uFFFD x") << "utf-8";
        // 0xE9 announces two more bytes, but x cannot be one of them: the byte alone is replaced
        // and x is kept. The two bytes before it and the four after x still decode as usual.
        QTest::newRow("utf-8 chosen, good and bad bytes side by side")
            << QByteArray("Zo\xC3\xA9\xE9x\xF0\x9F\x90\x90") << "utf-8" << QStringLiteral("Zo\u00e9\uFFFDx\U0001F410")
            << "utf-8";
        // The same bytes end in a Windows-1252 letter in decoding(), where nothing was chosen.
        QTest::newRow("utf-8 chosen, a sequence cut off at the end")
            << QByteArray("ab\xC3") << "utf-8" << QStringLiteral("ab\uFFFD") << "utf-8";
        QTest::newRow("utf-8 chosen, mark dropped") << QByteArray("\xEF\xBB\xBFname") << "utf-8" << "name" << "utf-8";
    }
    void chosenEncodings()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, chosen);
        QFETCH(QString, text);
        QFETCH(QString, named);
        for (const qint64 block : {kCsvBlockBytes, qint64(1), qint64(3)})
            QCOMPARE(decodeCsvBytes(bytes, block, chosen), text);
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // The encoding is asked for straight after construction, before the test takes any text
        // from the object.
        QCOMPARE(CsvText(device, kCsvBlockBytes, chosen).encoding(), named);
    }

    // The separator the person names splits every record, the heading
    // line's included.
    void chosenSeparators_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The null character stands for no choice; the pass then finds the separator from the
        // file, as the last row shows.
        QTest::addColumn<char>("chosen");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("record");
        QTest::newRow("pipe") << QByteArray("name|sex\r\nMax|m\r\n") << '|' << QStringList{"name", "sex"}
                              << QStringList{"Max", "m"};
        // Each line holds one semicolon and one comma, so either would split the records evenly.
        // The choice settles it, and the comma stays in its cell.
        QTest::newRow("semicolon over a comma")
            << QByteArray("name;notes, more\r\nMax;big, strong\r\n") << ';' << QStringList{"name", "notes, more"}
            << QStringList{"Max", "big, strong"};
        QTest::newRow("comma over a tab") << QByteArray("name,a\tb\r\nMax,1\t2\r\n") << ','
                                          << QStringList{"name", "a\tb"} << QStringList{"Max", "1\t2"};
        QTest::newRow("none chosen") << QByteArray("name;sex\r\nMax;m\r\n") << '\0' << QStringList{"name", "sex"}
                                     << QStringList{"Max", "m"};
    }
    void chosenSeparators()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(char, chosen);
        QFETCH(QStringList, headings);
        QFETCH(QStringList, record);
        QBuffer device(&bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        RecordingInteraction ui;
        ReadingOptions options;
        options.separator = chosen;
        // A local grid, whose name hides the method read() in this test. The pass fills it from
        // the open device, with no file on disk.
        CsvGrid read;
        const ReadingPass pass = runReadingPass(device, read, ui, options);
        QCOMPARE(pass.outcome, ReadingOutcome::Continue);
        QCOMPARE(lineOf(read, 0), headings);
        QCOMPARE(lineOf(read, 1), record);
        // For the row without a choice, the separator is checked through the cells alone.
        if (chosen != '\0') QCOMPARE(pass.separator, QLatin1Char(chosen));
        QVERIFY(ui.questions.isEmpty());
    }

    // The reading works on UTF-8 bytes; what it calls valid UTF-8 and white
    // space must be what Qt's decoder and QString::trimmed call so.
    void utf8RulesMatchQt()
    {
        // The fixed seed gives the same sequences on each run, so a failure can be repeated.
        QRandomGenerator random(11);
        // The pieces mix white space of one to three bytes, ordinary characters, and bytes that
        // break the rules: a surrogate (ED A0 80), overlong forms (C0 AF, E0 9F BF), a value above
        // U+10FFFF (F4 90 80 80), a stray continuation byte and sequences cut short. Joined by
        // chance, broken pieces can also become valid: C3 followed by 80 is one character.
        const QList<QByteArray> pieces{"a", " ", "\t", "\r", "\xC2\xA0", "\xC2\x85", "\xE2\x80\x83", "\xE3\x80\x80",
                                       "\xE2\x80\xAF", "\xE1\x9A\x80", "\xE2\x81\x9F", "\xC3\xA9", "\xE2\x82\xAC",
                                       "\xF0\x9F\x90\x87", "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80",
                                       "\xEF\xBF\xBE", "\xE0\x9F\xBF", "\x80", "\xC3", "\xF0\x9F"};
        for (int n = 0; n < 20000; ++n) {
            QByteArray bytes;
            // The start value is drawn once, from 0 to 5, and the loop runs down to 0, so one to
            // six pieces are joined.
            for (int k = random.bounded(6); k >= 0; --k) bytes += pieces[random.bounded(pieces.size())];
            // Each round gets a decoder of its own, so a sequence cut off at the end of one sample
            // cannot carry over into the next.
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString text = decoder.decode(bytes);
            // Valid means that Qt reports no error and that encoding the text again gives back the
            // same bytes; the second condition catches a change made without an error.
            const bool qtValid = !decoder.hasError() && text.toUtf8() == bytes;
            QVERIFY2(isValidUtf8(bytes) == qtValid, bytes.toHex().constData());
            // Trimming is compared for valid bytes only, since a replaced character would no
            // longer match the bytes it came from.
            if (qtValid) QVERIFY2(QString::fromUtf8(trimmedUtf8(bytes)) == text.trimmed(), bytes.toHex().constData());
        }
    }

    void splitting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("plain") << "a,b,c" << QStringList{"a", "b", "c"};
        QTest::newRow("spaces trimmed") << " brown , x" << QStringList{"brown", "x"};
        QTest::newRow("empty between commas") << "a,,c" << QStringList{"a", "", "c"};
        // A line has one field more than it has separators, so a comma at the end leaves an empty
        // last field.
        QTest::newRow("comma at the end") << "a,b," << QStringList{"a", "b", ""};
        // addLine keeps an empty line as one empty field; it is the reading of a file that skips
        // empty rows, as spreadsheetFiles() shows.
        QTest::newRow("empty line") << "" << QStringList{""};
        // A quote opens a quoted field only at the field's start, blanks aside; further in it is
        // dropped, and the comma after it still separates.
        QTest::newRow("a quote inside a field is dropped") << "5\" tall,x" << QStringList{"5 tall", "x"};
    }
    void splitting()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, cells);
        CsvGrid grid;
        grid.addLine(line.toUtf8());
        QCOMPARE(lineOf(grid, 0), cells);
        // Asking one past the last field or the last line gives an empty cell, so a column that a
        // short line lacks reads as empty.
        QCOMPARE(grid.cell(0, cells.size()).toString(), QString());
        QCOMPARE(grid.cell(1, 0).toString(), QString());
    }

    void lineEndings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF") << QByteArray("name,sex\r\nMax,m\r\nBella,f\r\n");
        QTest::newRow("LF") << QByteArray("name,sex\nMax,m\nBella,f\n");
        QTest::newRow("CR only") << QByteArray("name,sex\rMax,m\rBella,f\r");
        QTest::newRow("no final line ending") << QByteArray("name,sex\r\nMax,m\r\nBella,f");
    }
    void lineEndings()
    {
        QFETCH(QByteArray, bytes);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("endings.csv"), bytes);
        RecordingInteraction ui;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Continue);
        // A line ending after the last record adds no fourth line, and a missing one loses no
        // record.
        QCOMPARE(grid.lineCount(), 3);
        QCOMPARE(lineOf(grid, 2), (QStringList{"Bella", "f"}));
        QVERIFY(ui.questions.isEmpty());
        QVERIFY(ui.messages.isEmpty());
    }

    void goodFileAsksNothing()
    {
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("good.csv"), "name,colour\r\n\"Max\", brown \r\nBella,white\r\n");
        RecordingInteraction ui;
        // The report has the same name for each source in this folder, so one left by another test
        // would upset the check below.
        QFile::remove(errorReportPath(request.sourcePath));
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Continue);
        QVERIFY(ui.questions.isEmpty());
        QVERIFY(ui.progressTexts.isEmpty());
        QVERIFY(!QFile::exists(errorReportPath(request.sourcePath)));
        QCOMPARE(lineOf(grid, 1), (QStringList{"Max", "brown"}));
    }

    void invalidFileYesStopsWithTip()
    {
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("bad.csv"), "name,sex\r\nMax,m,extra\r\nBella\r\n");
        RecordingInteraction ui;
        // Yes means stop. The answer ends the reading at row 2, so Bella's row, which has no comma
        // at all, brings no second question.
        ui.answers[Question::InvalidFile] = true;
        QFile::remove(errorReportPath(request.sourcePath));
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Ended);
        QCOMPARE(ui.questions.size(), 1);
        QCOMPARE(ui.questions[0].title, QStringLiteral("Invalid file"));
        // The number counts commas, not fields: three fields make two commas. Rows count from 1,
        // with the headings row included.
        QCOMPARE(ui.questions[0].text,
                 QStringLiteral("There are 2 commas in row 2 which is more than in the headings row (1)\r\n\r\n"
                                "[ Max,m,extra... ]\r\n\r\n"
                                "This could put information in the wrong fields. Stop now and fix the file, or list "
                                "every such line in a report beside the file and decide then?"));
        QCOMPARE(ui.messageTexts(),
                 QStringList{QStringLiteral(
                     "Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix comma problems.\r\n"
                     "More commas - check for commas in the middle of names or text.\r\n"
                     "Less commas -often line breaks (carriage returns) in the middle of names or text.")});
        // No further line was read, and no report was written.
        QCOMPARE(grid.lineCount(), 1);
        QVERIFY(!QFile::exists(errorReportPath(request.sourcePath)));
    }

    void reportModeWritesTheReport_data()
    {
        QTest::addColumn<bool>("exitAfterReport");
        QTest::newRow("Yes to Error Report ends") << true;
        QTest::newRow("No to Error Report goes on") << false;
    }
    void reportModeWritesTheReport()
    {
        QFETCH(bool, exitAfterReport);
        // Longer than the 55 characters that the report quotes, while the misfit lines keep all
        // 60.
        const QString longName = QString(60, QLatin1Char('x'));
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("report.csv"),
                                     "name,sex,dob\r\nMax,m,1,2\r\n\r\nok,f,\r\nlast\r\n" + longName.toUtf8() + "\r\n");
        RecordingInteraction ui;
        // No to the first question switches to listing: later lines in error are counted without
        // asking, and the second question comes once, with the total.
        ui.answers[Question::InvalidFile] = false;
        ui.answers[Question::ErrorReport] = exitAfterReport;
        QFile::remove(errorReportPath(request.sourcePath));
        QCOMPARE(read(request, ui, {}), exitAfterReport ? ReadingOutcome::Ended : ReadingOutcome::Continue);
        QCOMPARE(ui.questions.size(), 2);
        QCOMPARE(ui.questions[1].title, QStringLiteral("Error Report"));
        const QString reportPath = QDir::toNativeSeparators(home_.filePath("Converter Errors.txt"));
        QCOMPARE(ui.questions[1].text,
                 "3 line(s) of the file have a different number of commas than the headings row. They are listed in "
                 "this file, beside the file being converted:\r\n" + reportPath + "\r\n\r\nStop here, or go on and "
                 "convert the file without these lines?");
        // The empty row 3 has no commas either, but it is not counted as an error.
        QCOMPARE(ui.progressTexts, (QStringList{"Found 1 errors.", "Found 2 errors.", "Found 3 errors."}));
        // Whatever the answer, the progress display must be closed again when the reading returns.
        QVERIFY(!ui.barVisible);
        QVERIFY(!ui.progressOpen);

        // Beside the source, where the person finds it; no Desktop folder is made.
        QCOMPARE(errorReportPath(request.sourcePath), home_.filePath("Converter Errors.txt"));
        QVERIFY(!QFileInfo::exists(home_.filePath("Desktop")));
        QFile report(errorReportPath(request.sourcePath));
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QString spaces(13, QLatin1Char(' '));
        // An entry takes two lines: the count and the row, then the start of the record indented
        // by 13 blanks. An empty line ends the report.
        QCOMPARE(QString::fromUtf8(report.readAll()),
                 "There are 3 commas in row 2 which is more than in the headings row (2)\r\n" + spaces +
                     "[ Max,m,1,2... ]\r\n"
                     "There are 0 commas in row 5 which is less than in the headings row (2)\r\n" + spaces +
                     "[ last... ]\r\n"
                     "There are 0 commas in row 6 which is less than in the headings row (2)\r\n" + spaces + "[ " +
                     longName.left(55) + "... ]\r\n\r\n");
        // The bad records are left out of the grid, named by row and text;
        // the empty row 3 was skipped.
        QCOMPARE(misfits, (QStringList{"row 2: Max,m,1,2", "row 5: last", "row 6: " + longName}));
        // The headings and the "ok" record remain. Its file row is 4 although its index is 1,
        // because rows keep their place in the file: row 2 was left out and row 3 skipped.
        QCOMPARE(grid.lineCount(), 2);
        QCOMPARE(grid.fileRow(1), 4);
        QCOMPARE(lineOf(grid, 1), (QStringList{"ok", "f", ""}));
    }

    void tooManyFieldsEndsWithTheLimit()
    {
        QByteArray wide = "name";
        // "name" and c1 to c71 make 72 fields, one above the limit.
        for (int i = 1; i < 72; ++i) wide += ",c" + QByteArray::number(i);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("wide.csv"), "name,sex\r\nMax,m\r\n" + wide + "\r\n");
        RecordingInteraction ui;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Ended);
        // The wide row also has more commas than the headings, but the limit comes before the
        // comma question, and no answer could let the reading go on.
        QVERIFY(ui.questions.isEmpty());
        QCOMPARE(ui.messageTexts(),
                 QStringList{QStringLiteral("Row 3 of the file has 72 fields; the converter reads at most 71 fields in "
                                            "a row.\r\nNothing has been imported. Fix the file and try again.")});
    }

    void seventyOneFieldsFit()
    {
        QByteArray wide = "name";
        // Here the loop ends at c70, so the row has exactly 71 fields and the last one has index
        // 70.
        for (int i = 1; i < 71; ++i) wide += ",c" + QByteArray::number(i);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("wide71.csv"), wide + "\r\n");
        RecordingInteraction ui;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Continue);
        QCOMPARE(grid.cellText(0, 70), QStringLiteral("c70"));
    }

    void apostrophesToDollarForCav()
    {
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("apos.csv"), "name\r\nO'Brien's\r\n");
        RecordingInteraction ui;
        // The value in braces goes by position and has to reach the apostrophe setting; another
        // option put in front of it would change what this call sets.
        QCOMPARE(read(request, ui, ReadingOptions{true}), ReadingOutcome::Continue);
        QCOMPARE(grid.cellText(1, 0), QStringLiteral("O$Brien$s"));
        // Reading the same file again without the option shows that the replacement is made in the
        // grid and not in the source.
        QCOMPARE(read(request, ui, ReadingOptions{}), ReadingOutcome::Continue);
        QCOMPARE(grid.cellText(1, 0), QStringLiteral("O'Brien's"));
    }

    void secondReadStartsEmpty()
    {
        ConversionRequest request;
        RecordingInteraction ui;
        request.sourcePath = writeFile(QStringLiteral("long.csv"), "name\r\na\r\nb\r\nc\r\n");
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Continue);
        request.sourcePath = writeFile(QStringLiteral("short.csv"), "name\r\nz\r\n");
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Continue);
        QCOMPARE(grid.lineCount(), 2);
        // The first file left "b" at index 2; a grid that kept old lines would still give it here.
        QCOMPARE(grid.cellText(2, 0), QString());
    }

    void unreadableOrEmptyFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "empty.csv" << QByteArray() << "The file %1 is empty: there is nothing to convert.";
        // A row with nothing but a blank counts as empty, so no line is left to serve as headings.
        QTest::newRow("blank lines only") << "blank.csv" << QByteArray(" \r\n\r\n") << "The file %1 is empty: there is nothing to convert.";
        QTest::newRow("missing") << "" << QByteArray() << "Cannot read the file %1:\r\nNo such file or directory";
    }
    void unreadableOrEmptyFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        ConversionRequest request;
        // The row without a name is the case of a file that was never written; %1 in the message
        // becomes the path either way.
        request.sourcePath = name.isEmpty() ? home_.filePath("absent.csv") : writeFile(name, bytes);
        RecordingInteraction ui;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Ended);
        QCOMPARE(ui.messageTexts(), QStringList{message.arg(request.sourcePath)});
    }

    // Files as spreadsheets and other programs write them.
    void spreadsheetFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QList<QStringList>>("lines");
        // The row in the file where each record begins, counted from 1.
        QTest::addColumn<QList<qsizetype>>("fileRows");
        using Lines = QList<QStringList>;
        using Rows = QList<qsizetype>;
        QTest::newRow("quoted commas") << QByteArray("name,sire,notes\r\n\"Smith, Jr\",Rex,\"Good mother, calm\"\r\n")
                                       << Lines{{"name", "sire", "notes"}, {"Smith, Jr", "Rex", "Good mother, calm"}}
                                       << Rows{1, 2};
        // Max's record fills rows 2 and 3 and Bella's rows 4 and 5, so Rex begins at 6. A line
        // break inside quotes is stored as CR LF, whether the file had LF or CR LF there.
        QTest::newRow("quoted line break")
            << QByteArray("name,notes\n\"Max\",\"line one\nline two\"\nBella,\"a\r\nb\"\r\nRex,x\n")
            << Lines{{"name", "notes"}, {"Max", "line one\r\nline two"}, {"Bella", "a\r\nb"}, {"Rex", "x"}}
            << Rows{1, 2, 4, 6};
        // No quote reaches the cell: a doubled one is dropped like the others, so a field of four
        // quotes is empty.
        QTest::newRow("doubled quotes") << QByteArray("name,notes\n\"Max \"\"Junior\"\"\",\"\"\"\"\n")
                                        << Lines{{"name", "notes"}, {"Max Junior", ""}} << Rows{1, 2};
        // Blanks before the opening quote do not stop it from opening the field, and text after
        // the closing quote is joined on before the cell is trimmed.
        QTest::newRow("blank before the quote, text after it")
            << QByteArray("name,notes\n  \"Max, Jr\" II , x\n") << Lines{{"name", "notes"}, {"Max, Jr II", "x"}}
            << Rows{1, 2};
        QTest::newRow("BOM and CR LF") << QByteArray("\xEF\xBB\xBFname,sex\r\n\"Max\",m\r\n")
                                       << Lines{{"name", "sex"}, {"Max", "m"}} << Rows{1, 2};
        // No separator is chosen here: the semicolon is found from the file, and the comma in "1,5
        // kg" stays in its cell.
        QTest::newRow("semicolons") << QByteArray("name;sex;notes\r\nMax;m;\"a; b\"\r\nBella;f;1,5 kg\r\n")
                                    << Lines{{"name", "sex", "notes"}, {"Max", "m", "a; b"}, {"Bella", "f", "1,5 kg"}}
                                    << Rows{1, 2, 3};
        QTest::newRow("tabs") << QByteArray("name\tsex\tnotes\nMax\tm\t\nBella\t\tcalm, quiet\n")
                              << Lines{{"name", "sex", "notes"}, {"Max", "m", ""}, {"Bella", "", "calm, quiet"}}
                              << Rows{1, 2, 3};
        // A row is empty when no cell holds text once quotes and blanks are taken off. Rows 1, 3,
        // 5, 6, 7 and 9 fall away, even before the headings, and the others keep their numbers.
        QTest::newRow("empty rows anywhere") << QByteArray("\r\nname,sex\r\n,\r\nMax,m\r\n\"\",\r\n ,  \r\n\r\nBella,f\r\n,\r\n")
                                             << Lines{{"name", "sex"}, {"Max", "m"}, {"Bella", "f"}} << Rows{2, 4, 8};
        QTest::newRow("U+FEFF inside the file is a character")
            << QByteArray("name,notes\r\n\xEF\xBB\xBF\xEF\xBB\xBFMax,x\r\n")
            << Lines{{"name", "notes"}, {QStringLiteral("\uFEFF\uFEFFMax"), "x"}} << Rows{1, 2};
        // With no closing quote before the end of the file, the quote is dropped and the lines
        // split as usual; otherwise the field would swallow the rest of the file.
        QTest::newRow("a quote never closed") << QByteArray("name,notes\n\"Max,x\nBella,y\n")
                                              << Lines{{"name", "notes"}, {"Max", "x"}, {"Bella", "y"}} << Rows{1, 2, 3};
    }
    void spreadsheetFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QList<QStringList>, lines);
        QFETCH(QList<qsizetype>, fileRows);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("sheet.csv"), bytes);
        // The file is read a block at a time: records, CR LF pairs, quotes
        // and the byte-order mark falling across blocks change nothing; nor
        // does reading its second half on another thread.
        for (const qint64 block : {0, 1, 2, 3, 7, -1}) {
            // 0: the usual blocks; -1: the usual blocks, the file in halves.
            ReadingOptions options;
            if (block > 0) options.blockBytes = block;
            // halvesFromBytes is the size from which a file is read in halves; 1 brings even these
            // small files under it.
            if (block < 0) options.halvesFromBytes = 1;
            RecordingInteraction ui;
            const ReadingOutcome outcome = read(request, ui, options);
            QCOMPARE(outcome, ReadingOutcome::Continue);
            QVERIFY(ui.questions.isEmpty());
            QVERIFY(ui.messages.isEmpty());
            // Compared before the loop, since a mismatch ends the test here and the loop then asks
            // for no line that is not there.
            QCOMPARE(grid.lineCount(), lines.size());
            for (qsizetype n = 0; n < lines.size(); ++n) {
                QCOMPARE(lineOf(grid, n), lines[n]);
                QCOMPARE(grid.fileRow(n), fileRows[n]);
            }
        }
    }

    // A record over several rows is counted as one, by its fields; the
    // message names the row where it begins and speaks of the file's separator.
    void invalidRecordsNamedByTheirFirstRow_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("tip");
        // Max's record runs over rows 2 and 3 with one comma, like the headings; Bella's begins in
        // row 4 with two.
        QTest::newRow("commas") << QByteArray("name,notes\n\"Max\",\"a\nb\"\nBella,x,y\n")
                                << "There are 2 commas in row 4 which is more than in the headings row (1)"
                                << "Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix comma problems.\r\n"
                                   "More commas - check for commas in the middle of names or text.\r\n"
                                   "Less commas -often line breaks (carriage returns) in the middle of names or text.";
        QTest::newRow("semicolons") << QByteArray("name;sex;notes\nMax;m;\"x\ny\"\nBella;f\n")
                                    << "There are 1 semicolons in row 4 which is less than in the headings row (2)"
                                    << "Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix semicolon problems.\r\n"
                                       "More semicolons - check for semicolons in the middle of names or text.\r\n"
                                       "Less semicolons -often line breaks (carriage returns) in the middle of names or text.";
    }
    void invalidRecordsNamedByTheirFirstRow()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, description);
        QFETCH(QString, tip);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("multi.csv"), bytes);
        RecordingInteraction ui;
        ui.answers[Question::InvalidFile] = true;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Ended);
        QCOMPARE(ui.questions.size(), 1);
        QVERIFY2(ui.questions[0].text.startsWith(description + "\r\n"), qPrintable(ui.questions[0].text));
        QCOMPARE(ui.messageTexts(), QStringList{tip});
    }

    // A large file's second half is split on another thread; whatever
    // stands at the middle, the reading must be the one of a single pass:
    // the same grid, rows, questions and messages.
    void halvesReadAsOne_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("apostrophesToDollar");
        // No to "Invalid file" and "Error Report": records in error are left out and the reading goes on.
        QTest::addColumn<bool>("goOn");
        const QByteArray head = "name,sex,notes\r\n";
        QByteArray plain = head;
        // Forty records fill rows 2 to 41. Several cases below put a special record between this
        // block and a second copy of it without headings, which brings that record close to the
        // middle of the file.
        for (int i = 0; i < 40; ++i) plain += "Animal " + QByteArray::number(i) + ",m,ok\r\n";
        QTest::newRow("plain records") << plain << false << false;
        QTest::newRow("plain records, apostrophes") << QByteArray(plain).replace("ok", "O'k") << true << false;
        QTest::newRow("no line end at the end") << plain.chopped(2) << false << false;
        QTest::newRow("LF only") << QByteArray(plain).replace("\r\n", "\n") << false << false;
        QTest::newRow("CR only") << QByteArray(plain).replace("\r\n", "\r") << false << false;
        // CR at the middle, LF just after it.
        const QByteArray first = head + QByteArray(200, 'a') + ",m,x";
        // first is 16 + 200 + 4 = 220 bytes long. The rest adds 2 + 4 + 214 + 2 = 222, which makes
        // 442 in all. Half is 221, so the CR at offset 220 ends the first half and the LF opens
        // the second. A change to the text around the filler has to keep this sum.
        const QByteArray split = first + "\r\nb,f," + QByteArray(first.size() - 6, 'y') + "\r\n";
        QTest::newRow("CR LF at the middle") << split << false << false;
        // The 300 characters put the middle inside the quoted field, where the second half by
        // itself cannot tell that a quote is open.
        QTest::newRow("a record over the middle")
            << head + "Max,m,\"first\r\n" + QByteArray(300, 'x') + "\r\nlast\"\r\nBella,f,\r\n" << false << false;
        // Nothing after the quote closes it, so it is known only at the end of the file that the
        // lines are to be split as if it were not there.
        QTest::newRow("a quote never closed before the middle")
            << head + "Max,m,\"open\r\n" + plain.mid(head.size()) << false << false;
        QTest::newRow("a quoted field after the middle") << plain + "Rex,m,\"a, b\"\r\n" + plain.mid(head.size()) << false << false;
        QTest::newRow("empty rows after the middle") << plain + "\r\n,,\r\n \r\n" + plain.mid(head.size()) << false << false;
        QTest::newRow("fields missing after the middle") << plain + "Rex,m\r\n" + plain.mid(head.size()) << false << false;
        // Eighty commas make 81 fields, above the limit of 71.
        QTest::newRow("too many fields after the middle")
            << plain + "Rex" + QByteArray(80, ',') + "\r\n" + plain.mid(head.size()) << false << false;
        QTest::newRow("fields missing and too many after the middle, going on")
            << plain + "Rex,m\r\nBo,f,x,y\r\n" + plain.mid(head.size()) << false << true;
        // The middle falls inside the headings, so the second half holds no whole record.
        QTest::newRow("heading line only") << head << false << false;
    }
    void halvesReadAsOne()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, apostrophesToDollar);
        QFETCH(bool, goOn);
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("halves.csv"), bytes);
        ReadingOptions options;
        options.apostrophesToDollar = apostrophesToDollar;
        auto answering = [goOn](RecordingInteraction& ui) {
            if (!goOn) return;
            ui.answers[Question::InvalidFile] = false;
            ui.answers[Question::ErrorReport] = false;
        };
        RecordingInteraction one;
        answering(one);
        // This reading leaves halvesFromBytes at its default and is the measure for the ones
        // below.
        const ReadingOutcome oneOutcome = read(request, one, options);
        // Copies, because each later read() replaces both members.
        const CsvGrid oneGrid = grid;
        const QStringList oneMisfits = misfits;
        if (goOn) {
            // The first forty records end at row 41, so the bad ones are rows 42 and 43. The
            // headings and twice forty good records make 81 lines. These fixed numbers keep two
            // equally wrong readings from passing as equal.
            QCOMPARE(oneMisfits, (QStringList{"row 42: Rex,m", "row 43: Bo,f,x,y"}));
            QCOMPARE(oneGrid.lineCount(), 81);
        }
        for (const qint64 block : {kCsvBlockBytes, qint64(3)}) {
            ReadingOptions inHalves = options;
            // Blocks of three bytes also cut through the records within each half, on top of the
            // cut in the middle.
            inHalves.blockBytes = block;
            inHalves.halvesFromBytes = 1;
            RecordingInteraction halves;
            answering(halves);
            const ReadingOutcome outcome = read(request, halves, inHalves);
            QCOMPARE(outcome, oneOutcome);
            QCOMPARE(misfits, oneMisfits);
            QCOMPARE(halves.messageTexts(), one.messageTexts());
            QCOMPARE(halves.questions.size(), one.questions.size());
            for (qsizetype q = 0; q < one.questions.size(); ++q) QCOMPARE(halves.questions[q].text, one.questions[q].text);
            QCOMPARE(grid.lineCount(), oneGrid.lineCount());
            for (qsizetype n = 0; n < oneGrid.lineCount(); ++n) {
                QCOMPARE(lineOf(grid, n), lineOf(oneGrid, n));
                QCOMPARE(grid.fileRow(n), oneGrid.fileRow(n));
            }
        }
    }

    void cancelAtAYieldPoint()
    {
        ConversionRequest request;
        request.sourcePath = writeFile(QStringLiteral("cancel.csv"), "name\r\na\r\nb\r\nc\r\n");
        RecordingInteraction ui;
        ui.cancelAtYield = 2;
        QCOMPARE(read(request, ui, {}), ReadingOutcome::Cancelled);
        // A cancelled reading still hands over the lines it had: here the headings and "a".
        QCOMPARE(grid.lineCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCsvReading)
#include "tst_csv_reading.moc"
