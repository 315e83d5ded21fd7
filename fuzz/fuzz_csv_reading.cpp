// libFuzzer target: a CSV file's bytes through decoding, the reading pass
// (with and without the CAV import's apostrophe option, asking and
// reporting) and heading recognition for both importers, checking what the
// steps promise about the grid, the report and the column map.

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/headings.h"
#include "run/interaction.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace pedimora;

namespace {

// Answers questions from the input's first byte; records nothing.
class FuzzInteraction : public UnwatchedInteraction {
public:
    explicit FuzzInteraction(std::uint8_t choices) : choices_(choices) {}
    void message(const Notice&) override { ++messages; }
    Answer ask(Question key, const QString&, const QString&) override
    {
        ++questions;
        return (choices_ >> (int(key) + 2)) & 1 ? Answer::Yes : Answer::No;
    }
    int messages = 0;
    int questions = 0;

private:
    std::uint8_t choices_;
};

// Names the broken invariant's line before stopping, so a crash says which.
void checkAt(bool condition, int line)
{
    if (condition) return;
    std::fprintf(stderr, "invariant at line %d does not hold\n", line);
    std::abort();
}
#define check(condition) checkAt((condition), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::uint8_t choices = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray copy = bytes;
    QBuffer device(&copy);
    device.open(QIODevice::ReadOnly);

    CsvGrid grid;
    FuzzInteraction ui(choices);
    ReadingOptions options;
    options.apostrophesToDollar = choices & 1;
    const ReadingPass pass = runReadingPass(device, grid, ui, options);

    // Every line in the grid fits, has as many fields as the heading line
    // (the others are left out, each named), and every cell is trimmed and
    // without quotes.
    check(pass.misfits.size() == pass.errorRows.size());
    for (qsizetype line = 0; line < grid.lineCount(); ++line) {
        const qsizetype fields = grid.fieldCount(line);
        check(fields >= 1 && fields <= kMaxCsvFields);
        if (pass.outcome == ReadingOutcome::Continue) check(fields == grid.fieldCount(0));
        for (qsizetype f = 0; f < fields; ++f) {
            const QString cell = grid.cellText(line, f);
            check(!cell.contains(QLatin1Char('"')));
            // Separators and line breaks reach a cell only from a quoted
            // field, and a line break there is always CR LF.
            for (qsizetype i = 0; i < cell.size(); ++i) {
                if (cell[i] == QLatin1Char('\r')) check(i + 1 < cell.size() && cell[i + 1] == QLatin1Char('\n'));
                if (cell[i] == QLatin1Char('\n')) check(i > 0 && cell[i - 1] == QLatin1Char('\r'));
            }
            check(cell == cell.trimmed());
            if (options.apostrophesToDollar) check(!cell.contains(QLatin1Char('\'')));
        }
        check(grid.cell(line, fields).isEmpty());
    }
    // The file is read a block at a time: tiny blocks, which put records,
    // line ends, quotes and characters across blocks, read the same grid;
    // so does reading the second half of the file on another thread.
    {
        QByteArray again = bytes;
        QBuffer small(&again);
        small.open(QIODevice::ReadOnly);
        CsvGrid smallGrid;
        FuzzInteraction smallUi(choices);
        ReadingOptions smallBlocks = options;
        smallBlocks.blockBytes = 1 + (choices >> 1) % 7;
        smallBlocks.halvesFromBytes = 1;
        const ReadingPass smallPass = runReadingPass(small, smallGrid, smallUi, smallBlocks);
        check(smallPass.outcome == pass.outcome && smallPass.errorRows == pass.errorRows &&
              smallPass.misfits.size() == pass.misfits.size());
        for (qsizetype i = 0; i < pass.misfits.size(); ++i)
            check(smallPass.misfits[i].row == pass.misfits[i].row && smallPass.misfits[i].values == pass.misfits[i].values);
        check(smallGrid.lineCount() == grid.lineCount());
        for (qsizetype line = 0; line < grid.lineCount(); ++line) {
            check(smallGrid.fileRow(line) == grid.fileRow(line));
            check(smallGrid.fieldCount(line) == grid.fieldCount(line));
            for (qsizetype f = 0; f < grid.fieldCount(line); ++f)
                check(smallGrid.cellUtf8(line, f) == grid.cellUtf8(line, f));
        }
    }
    // Two report lines per error, each ending in CR LF.
    check(pass.report.count(QLatin1String("\r\n")) == 2 * pass.errorRows.size());
    check(pass.errorRows.isEmpty() || pass.outcome != ReadingOutcome::Continue || ui.questions >= 1);
    if (pass.outcome != ReadingOutcome::Continue) return 0;

    for (ImportTarget target : {ImportTarget::Rsd, ImportTarget::Cav}) {
        int saved = 0;
        const HeadingRecognition headings = recogniseHeadings(
            grid, target, ui, [&saved](int customField, const QString& name) {
                ++saved;
                check(customField >= 1 && customField <= kCustomFieldCount);
                check(!name.isEmpty());
            });
        check(saved <= kCustomFieldCount);
        for (int f = 0; f < kImportFieldCount; ++f) {
            const int column = headings.map.column(ImportField(f));
            check(column >= -1 && column < grid.fieldCount(0));
            if (column >= 0) check(!grid.cell(0, column).isEmpty());
        }
        if (headings.proceed) check(headings.map.has(ImportField::Name));
        if (target == ImportTarget::Cav) check(!headings.map.has(ImportField::CallName));
    }
    return 0;
}
