/*
 * Collects CSV text in one buffer and hands it to the output file in pieces. A caller writes the
 * heading, then beginLine, the fields and endLine for each animal, and must finish with flush,
 * because nothing else writes a last piece below kWriteSize.
 */
#include "convert/csv_export.h"

#include "domain/progress_words.h"
#include "run/progress.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

namespace pedimora {

namespace {

// Writes of about this size keep the system calls few and the memory small.
constexpr qsizetype kWriteSize = 1 << 20;

bool isPlainExportText(QStringView text)
{
    // The range test comes first because the cast keeps only the low byte: U+0141 would become
    // 0x41, "A", and pass as plain.
    for (QChar c : text)
        if (c.unicode() >= 0x80 || !isPlainExportByte(char(c.unicode()))) return false;
    return true;
}

}  // namespace

void appendExportField(QByteArray& line, const QString& value)
{
    if (isPlainExportText(QStringView(value))) {
        for (QChar c : value) line.append(char(c.unicode()));
    } else {
        appendQuotedField(line, apostrophesShown(exportValueText(value)));
    }
}

CsvExportWriter::CsvExportWriter(OutputFile& out, Progress& progress, int showEvery)
    : out_(out), progress_(progress), showEvery_(showEvery)
{
}

void CsvExportWriter::heading(const QStringList& headings)
{
    for (qsizetype i = 0; i < headings.size(); ++i) {
        if (i > 0) buffer_ += ',';
        appendQuotedField(buffer_, headings.at(i));
    }
    buffer_ += kEol.toUtf8();
}

void CsvExportWriter::beginLine()
{
    // lines_ counts ended lines, so a showEvery of 20 gives 0, 20, 40; it must not be zero.
    if (lines_ % showEvery_ == 0) showStep(progress_, lines_);
    atLineStart_ = true;
}

CsvExportWriter::LineEnd CsvExportWriter::endLine()
{
    buffer_ += "\r\n";
    ++lines_;
    if (buffer_.size() > kWriteSize) {
        // A failed write returns before the Cancel check, with the buffer still held.
        if (!out_.write(buffer_)) return LineEnd::WriteFailed;
        buffer_.clear();
    }
    if (progress_.cancelled()) {
        keepIncomplete();
        return LineEnd::Cancelled;
    }
    return LineEnd::Next;
}

void CsvExportWriter::keepIncomplete()
{
    out_.write(buffer_);
    buffer_.clear();
}

bool CsvExportWriter::flush()
{
    if (!out_.write(buffer_)) return false;
    buffer_.clear();
    return true;
}

}  // namespace pedimora
