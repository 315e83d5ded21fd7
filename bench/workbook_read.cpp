// Workbook reading against CSV reading, into the same row grid:
//   workbook_read write HERD.csv OUT.xlsx   the herd as a workbook (xlsx writer;
//                                            dates of birth as date cells)
//   workbook_read time [RUNS=5] FILE...      median time to read each file's grid
// Make .ods and .xls from the .xlsx with soffice --headless --convert-to.

#include "csv/csv_reader.h"
#include "csv/workbook_reader.h"
#include "domain/normalise.h"
#include "run/interaction.h"
#include "stores/xlsx_writer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace pedimora;

namespace {

// Stands in for a person during a CSV read, so no prompt can stall a measurement. Yes to the
// questions about lines in error means stop, so a CSV with such lines ends as a failed read rather
// than a shorter grid.
class QuietInteraction : public UnwatchedInteraction {
public:
    void message(const Notice&) override {}
    Answer ask(Question, const QString&, const QString&) override { return Answer::Yes; }
};

// Lines and fields read, or -1 when the file could not be read.
qsizetype readGrid(const QString& path, CsvGrid& grid)
{
    if (isWorkbook(path)) {
        const WorkbookReading reading = readWorkbook(path, grid);
        if (!reading.ok()) {
            std::fprintf(stderr, "%s: failure %d %s\n", qPrintable(path), int(reading.failure), qPrintable(reading.detail));
            return -1;
        }
        return grid.lineCount();
    }
    QuietInteraction ui;
    CsvReading reading = readCsvFile(path, ui, ReadingOptions{});
    // Only the grid is moved out, so the outcome tested next is still intact. The caller's grid is
    // replaced even when the result is -1.
    grid = std::move(reading.grid);
    return reading.outcome == ReadingOutcome::Continue ? grid.lineCount() : -1;
}

int write(const QString& csv, const QString& xlsx)
{
    QuietInteraction ui;
    const CsvReading reading = readCsvFile(csv, ui, ReadingOptions{});
    if (reading.outcome != ReadingOutcome::Continue) return 1;
    const CsvGrid& grid = reading.grid;
    QStringList headings;
    for (qsizetype f = 0; f < grid.fieldCount(0); ++f) headings << grid.cellText(0, f);
    // The match is exact, case included. Without such a heading this is -1, which no field index
    // equals, so every cell is then written as text.
    const qsizetype dob = headings.indexOf(QStringLiteral("DOB"), 0);
    // The generator writes day-first dates.
    const DateReader dates(QLocale(QLocale::English, QLocale::UnitedKingdom));
    XlsxSheetWriter writer(xlsx, QStringLiteral("Herd"));
    writer.writeHeadings(headings);
    for (qsizetype line = 1; line < grid.lineCount(); ++line) {
        for (qsizetype f = 0; f < grid.fieldCount(line); ++f) {
            const QString text = grid.cellText(line, f);
            // Only the DOB column is parsed. A value there that does not read as a date falls
            // through to writeText, so its text is kept.
            const auto date = f == dob ? dates.read(text) : std::nullopt;
            if (date) writer.writeDate(int(f), *date);
            else writer.writeText(int(f), text);
        }
        writer.endRecord();
    }
    // The cell writes above are not checked one by one; success is decided here, once the workbook
    // is closed.
    if (!writer.close()) {
        std::fprintf(stderr, "writing failed: %d %s\n", int(writer.error().failure), qPrintable(writer.error().detail));
        return 1;
    }
    return 0;
}

int time(int runs, const QStringList& files)
{
    for (const QString& file : files) {
        std::vector<qint64> ms;
        qsizetype lines = 0;
        for (int run = 0; run < runs; ++run) {
            // A new grid for each run, made before the timer starts, keeps rows of an earlier run
            // out of the measurement.
            CsvGrid grid;
            QElapsedTimer timer;
            timer.start();
            lines = readGrid(file, grid);
            ms.push_back(timer.elapsed());
            // One unreadable file ends the whole command, so files after it are not timed.
            if (lines < 0) return 1;
        }
        std::sort(ms.begin(), ms.end());
        // After sorting, the middle element is the median: 5 runs take index 2, and 4 runs also
        // take index 2, the upper of the two middle times. This needs at least one run, which main
        // ensures by raising smaller counts to 1.
        std::printf("%-40s %8lld lines  median %6lld ms  (%lld bytes)\n", qPrintable(QFileInfo(file).fileName()),
                    (long long)lines, (long long)ms[ms.size() / 2], (long long)QFileInfo(file).size());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("write")) return write(args[1], args[2]);
    if (args.size() >= 2 && args[0] == QLatin1String("time")) {
        bool isRuns = false;
        // The run count is optional and recognised by being a whole number: "time 7 a.csv" does 7
        // runs with files from index 2, while "time a.csv" does 5 with files from index 1.
        const int runs = args[1].toInt(&isRuns);
        return time(isRuns ? std::max(runs, 1) : 5, args.mid(isRuns ? 2 : 1));
    }
    std::fprintf(stderr, "usage: workbook_read write HERD.csv OUT.xlsx | workbook_read time [RUNS] FILE...\n");
    return 2;
}
