#include "csv/csv_reader.h"

#include "csv/csv_grid.h"
#include "csv/record_splitter.h"
#include "csv/second_half.h"
#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "domain/normalise.h"
#include "domain/progress_words.h"
#include "domain/questions.h"
#include "run/interaction.h"
#include "run/progress.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace pedimora {

QString separatorName(QChar separator)
{
    if (separator == QLatin1Char(';')) return QStringLiteral("semicolon");
    if (separator == QLatin1Char('\t')) return QStringLiteral("tab");
    if (separator == QLatin1Char('|')) return QStringLiteral("pipe");
    return QStringLiteral("comma");
}

QStringList separatorNames()
{
    return {QStringLiteral("comma"), QStringLiteral("semicolon"), QStringLiteral("tab"), QStringLiteral("pipe")};
}

char separatorNamed(const QString& name)
{
    for (const char c : {',', ';', '\t', '|'})
        if (separatorName(QLatin1Char(c)) == name) return c;
    return '\0';
}

QString separatorWord(QChar separator)
{
    return separatorName(separator) + QLatin1Char('s');
}

namespace {

// How often a large file's reading shows how far it is.
constexpr qint64 kReadingProgressMs = 250;

// Room for the whole file in the grid, judged from its first block of text
// (read bytes of size); room never filled costs nothing.
GridRoom roomForFile(std::string_view firstBlock, qint64 read, qint64 size, char separator)
{
    const double scale = read > 0 ? double(qMax<qint64>(size, 1)) / double(read) : 1.0;
    const auto count = [&](char c) { return qsizetype(std::count(firstBlock.begin(), firstBlock.end(), c)); };
    GridRoom room;
    room.bytes = qsizetype(double(firstBlock.size()) * scale) + 4096;
    room.lines = qsizetype(double(count('\n') + count('\r') + 1) * scale * 1.05) + 64;
    room.fields = qsizetype(double(count(separator)) * scale * 1.05) + room.lines;
    return room;
}

// What the reading pass does with each record split: rows with nothing in
// any field are skipped, the field count is held against the heading
// line's (asking "Invalid file", or listing the record in the report), the
// reading shows how far it is and answers Cancel, and a large file's second
// half is split on another thread from when the heading line is known.
class FieldCountCheck : public RecordSink {
public:
    FieldCountCheck(QIODevice& device, const CsvText& source, CsvGrid& grid, Interaction& ui,
                    const ReadingOptions& options, const GridRoom& room, ReadingPass& pass)
        : device_(device), source_(source), grid_(grid), ui_(ui), options_(options), room_(room), pass_(pass),
          progress_(ui, ProgressStep::ReadingFile, 1000)
    {
        inHalves_ = source.isUtf8AsRead() && source.size() >= options.halvesFromBytes &&
                    std::thread::hardware_concurrency() >= 2;
        sinceShown_.start();
    }
    bool take(const SplitRecord& record) override;

private:
    bool endAtTooManyFields(const SplitRecord& record);
    bool fieldCountDiffers(const SplitRecord& record, qsizetype separators);
    void startSecondHalf(const SplitRecord& record);
    bool readOn(const SplitRecord& record);
    void showProgress(qint64 done);

    QIODevice& device_;
    const CsvText& source_;
    CsvGrid& grid_;
    Interaction& ui_;
    const ReadingOptions& options_;
    GridRoom room_;
    ReadingPass& pass_;
    Progress progress_;
    QElapsedTimer sinceShown_;
    bool inHalves_ = false;
    bool reportMode_ = false;
    qsizetype headingSeparators_ = 0;
    std::unique_ptr<SecondHalf> secondHalf_;
};

bool FieldCountCheck::take(const SplitRecord& record)
{
    if (pass_.blank && !record.blank()) pass_.blank = false;
    if (record.fields > kMaxCsvFields) return endAtTooManyFields(record);
    // Rows with nothing in any field (spreadsheets write them) are skipped
    // wherever they stand.
    if (grid_.dropLastLineIfEmpty()) return readOn(record);
    grid_.setLastFileRow(record.fileRow);
    const qsizetype separators = record.fields - 1;
    if (grid_.lineCount() == 1) {
        headingSeparators_ = separators;
        startSecondHalf(record);
    }
    if (separators != headingSeparators_ && !fieldCountDiffers(record, separators)) return false;
    // A large file shows how far the reading is, a few times a second. In a
    // conversion the first record shows the run's start; a small file is
    // read before any other text is due.
    const bool first = grid_.lineCount() == 2 && ui_.runProgress().planned();
    if (!reportMode_ && (first || (record.lastRow % 256 == 0 && sinceShown_.elapsed() >= kReadingProgressMs))) {
        sinceShown_.restart();
        showProgress(record.nextOffset + (secondHalf_ ? secondHalf_->bytesRead() : 0));
    }
    if (ui_.yieldPoint()) {
        pass_.outcome = ReadingOutcome::Cancelled;
        return false;
    }
    return readOn(record);
}

bool FieldCountCheck::endAtTooManyFields(const SplitRecord& record)
{
    grid_.dropLastLine();
    ui_.progressClose();
    pass_.failure = {ConversionFailure::Kind::TooManyFields, StoreError(), QString(),
                     {QString::number(record.fileRow), QString::number(record.fields), QString::number(kMaxCsvFields)}};
    pass_.outcome = ReadingOutcome::Ended;
    return false;
}

// The first record in error asks whether to stop; No lists it and every
// later one in the report. False when the reading ends here.
bool FieldCountCheck::fieldCountDiffers(const SplitRecord& record, qsizetype separators)
{
    const QString excerpt = recordExcerpt(clean(record.text()));
    const QString description =
        fieldCountText(separators, separatorWord(pass_.separator), record.fileRow, headingSeparators_);
    if (!reportMode_) {
        const Answer stop = ask(ui_, Question::InvalidFile, invalidFileWords(description, excerpt));
        if (stop == Answer::Unanswered) {
            pass_.outcome = ReadingOutcome::Unanswered;
            return false;
        }
        if (stop == Answer::Yes) {
            pass_.failure = {ConversionFailure::Kind::FieldCountsDiffer, StoreError(), QString(),
                             {separatorName(pass_.separator), separatorWord(pass_.separator)}};
            grid_.dropLastLine();  // the bad record is not read
            pass_.outcome = ReadingOutcome::Ended;
            return false;
        }
        reportMode_ = true;
        ui_.progressShow();
        ui_.progressSetBarVisible(false);
    }
    pass_.report += description + kEol + QString(13, QLatin1Char(' ')) + excerpt + kEol;
    pass_.errorRows << record.fileRow;
    pass_.misfits << Finding{FindingKind::RecordLeftOut, record.fileRow, {clean(record.text())}};
    // Its fields would fill the wrong fields: the record is left out.
    grid_.dropLastLine();
    ui_.progressSetText(errorsFoundText(pass_.errorRows.size()));
    ui_.progressRepaint();
    return true;
}

void FieldCountCheck::startSecondHalf(const SplitRecord& record)
{
    if (!inHalves_) return;
    ReadAt readAt = secondReader(device_);
    if (!readAt) return;
    SecondHalf::Plan plan;
    plan.separator = record.separator;
    plan.headingFields = record.fields;
    plan.maxFields = kMaxCsvFields;
    plan.apostrophesToDollar = options_.apostrophesToDollar;
    plan.blockBytes = options_.blockBytes;
    plan.room = GridRoom{room_.bytes / 2, room_.fields / 2, room_.lines / 2};
    secondHalf_ = SecondHalf::start(std::move(readAt), source_.size(), record.nextOffset, plan);
}

// Whether the reading goes on after record: where the first half ends
// exactly where the second begins, the second half's lines follow and the
// reading is done.
bool FieldCountCheck::readOn(const SplitRecord& record)
{
    if (!secondHalf_ || record.nextOffset < secondHalf_->from()) return true;
    const SecondHalf::Ended ended = record.nextOffset != secondHalf_->from()
                                        ? SecondHalf::Ended::Partial
                                        : secondHalf_->finish([&] {
                                              showProgress(record.nextOffset + secondHalf_->bytesRead());
                                              return ui_.yieldPoint();
                                          });
    if (ended == SecondHalf::Ended::Cancelled) {
        pass_.outcome = ReadingOutcome::Cancelled;
        return false;
    }
    const bool whole = ended == SecondHalf::Ended::Whole;
    if (whole) grid_.append(secondHalf_->grid(), record.lastRow);
    secondHalf_.reset();  // when not whole, the first half reads on
    return !whole;
}

void FieldCountCheck::showProgress(qint64 done)
{
    // The heading line is no record.
    const qsizetype records = grid_.lineCount() - 1 + (secondHalf_ ? secondHalf_->linesRead() : 0);
    const qint64 size = source_.size();
    progress_.show(fileReadingText(records, done, size),
                   size > 0 ? qBound<qint64>(qint64(0), done * 1000 / size, qint64(1000)) : 0);
}

}  // namespace

ReadingPass runReadingPass(QIODevice& device, CsvGrid& grid, Interaction& ui, const ReadingOptions& options)
{
    ReadingPass pass;
    grid.clear();
    CsvText source(device, options.blockBytes, options.encoding);
    pass.encoding = source.encoding();
    RecordSplitter splitter(source, SplitOptions{options.apostrophesToDollar, false});
    std::optional<char> separator = splitter.readSeparator();
    // The person's separator, once the heading line is read as any other.
    if (separator && options.separator != '\0') separator = options.separator;
    SplitEnd end = SplitEnd::ReadFailed;
    if (separator) {
        pass.separator = QLatin1Char(*separator);
        const GridRoom room = roomForFile(splitter.buffered(), source.position(), source.size(), *separator);
        grid.reserve(room.bytes, room.fields, room.lines);
        FieldCountCheck check(device, source, grid, ui, options, room, pass);
        end = splitter.split(*separator, grid, check);
    }
    if (end == SplitEnd::ReadFailed) {
        pass.readError = source.error();
        pass.outcome = ReadingOutcome::Ended;
        return pass;
    }
    // A reading that ended on a failure closes the window its first record
    // opened, before the failure is said.
    if ((pass.outcome == ReadingOutcome::Continue && !pass.blank) || pass.outcome == ReadingOutcome::Ended)
        ui.progressClose();
    return pass;
}

QString errorReportPath(const QString& sourcePath)
{
    return QFileInfo(sourcePath).absoluteDir().filePath(QStringLiteral("Converter Errors.txt"));
}

CsvReading readCsvFile(const QString& sourcePath, Interaction& ui, const ReadingOptions& options)
{
    CsvReading reading;
    QFile file(sourcePath);
    auto ended = [&reading](ConversionFailure::Kind kind, const QString& path, const QStringList& values) {
        reading.failure = {kind, StoreError(), path, values};
        reading.outcome = ReadingOutcome::Ended;
        return std::move(reading);
    };
    if (!file.open(QIODevice::ReadOnly))
        return ended(ConversionFailure::Kind::CsvUnreadable, sourcePath, {file.errorString()});
    const ReadingPass pass = runReadingPass(file, reading.grid, ui, options);
    file.close();
    if (!pass.readError.isEmpty()) {
        ui.progressClose();
        return ended(ConversionFailure::Kind::CsvUnreadable, sourcePath, {pass.readError});
    }
    if (pass.blank) return ended(ConversionFailure::Kind::CsvEmpty, sourcePath, {});
    reading.outcome = pass.outcome;
    reading.failure = pass.failure;
    reading.separator = pass.separator;
    if (pass.outcome != ReadingOutcome::Continue || pass.report.isEmpty()) return reading;

    const QString path = errorReportPath(sourcePath);
    // Complete under its own name before the question that names it; a
    // link at that name is replaced, never written through.
    OutputFile report(path);
    if (!report.writeWhole((pass.report + kEol).toUtf8()))
        return ended(ConversionFailure::Kind::ErrorReportNotWritten, path, {fileFailureReason(report.error())});
    const Answer exit = ask(ui, Question::ErrorReport, errorReportWords(pass.misfits.size(), separatorWord(pass.separator), path));
    reading.outcome = exit == Answer::Unanswered ? ReadingOutcome::Unanswered
        : exit == Answer::Yes                    ? ReadingOutcome::Ended
                                                 : ReadingOutcome::Continue;
    reading.misfits = pass.misfits;
    for (Finding& misfit : reading.misfits) misfit.values << separatorWord(pass.separator) << path;
    return reading;
}

}  // namespace pedimora
