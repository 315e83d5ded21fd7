#include "csv/csv_reader.h"

#include "csv/csv_grid.h"
#include "domain/interaction.h"
#include "domain/normalise.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

namespace pedimora {

namespace {


bool isValidUtf8(const QByteArray& bytes, QString* text)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    *text = decoder.decode(bytes);
    if (decoder.hasError()) return false;
    // A truncated sequence at the very end is dropped without an error; only
    // a file that ends in a non-ASCII byte can hold one.
    return bytes.isEmpty() || uchar(bytes.back()) < 0x80 || text->toUtf8() == bytes;
}

// The first 55 characters, never half a surrogate pair.
QString excerptOf(const QString& line)
{
    qsizetype n = qMin<qsizetype>(55, line.size());
    if (n < line.size() && n > 0 && line.at(n - 1).isHighSurrogate()) --n;
    return QStringLiteral("[ ") + line.left(n) + QStringLiteral("... ]");
}

}  // namespace

QString decodeCsvBytes(const QByteArray& bytes)
{
    const auto bomEncoding = QStringConverter::encodingForData(bytes);
    if (bomEncoding && *bomEncoding != QStringConverter::Utf8) {
        QStringDecoder decoder(*bomEncoding);  // drops the byte-order mark
        return decoder.decode(bytes);
    }
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    QString text;
    if (isValidUtf8(body, &text)) return text;
    QStringDecoder windows1252("windows-1252");
    if (windows1252.isValid()) return windows1252.decode(body);
    return QString::fromLatin1(body);
}

QChar separatorOf(QStringView text)
{
    // The heading line: the first line that is not blank.
    qsizetype from = 0;
    const qsizetype size = text.size();
    while (from < size) {
        qsizetype end = from;
        while (end < size && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r')) ++end;
        const QStringView line = text.mid(from, end - from);
        if (!line.trimmed().isEmpty()) {
            if (line.contains(QLatin1Char(','))) break;
            if (line.contains(QLatin1Char(';'))) return QLatin1Char(';');
            if (line.contains(QLatin1Char('\t'))) return QLatin1Char('\t');
            break;
        }
        from = end + 1;
    }
    return QLatin1Char(',');
}

QString separatorWord(QChar separator)
{
    if (separator == QLatin1Char(';')) return QStringLiteral("semicolons");
    if (separator == QLatin1Char('\t')) return QStringLiteral("tabs");
    return QStringLiteral("commas");
}

namespace {

// One record whose first line holds a double quote, read field by field: a
// field whose first non-blank character is a quote runs to its closing
// quote, separators and line breaks included; "" inside is a quote. Quotes
// themselves are dropped, as everywhere, and a line break inside a value
// becomes CR LF. False when a quote is never closed: the caller then reads
// the first line as a line without quoted fields.
struct QuotedRecord {
    QStringList fields;
    qsizetype end = 0;      // where the next record begins
    qsizetype lineBreaks = 0;  // inside values
};
bool readQuotedRecord(const QString& text, qsizetype from, QChar separator, QuotedRecord* record)
{
    record->fields.clear();
    record->lineBreaks = 0;
    const qsizetype size = text.size();
    auto isBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    auto isBlank = [separator](QChar c) {
        return c == QLatin1Char(' ') || (c == QLatin1Char('\t') && separator != QLatin1Char('\t'));
    };
    QString field;
    qsizetype i = from;
    while (true) {
        qsizetype first = i;
        while (first < size && isBlank(text.at(first))) ++first;
        if (first < size && text.at(first) == QLatin1Char('"')) {
            i = first + 1;
            while (true) {
                if (i >= size) return false;
                const QChar c = text.at(i);
                if (c == QLatin1Char('"')) {
                    if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                        i += 2;  // a quote in the value, dropped with the others
                        continue;
                    }
                    ++i;
                    break;
                }
                if (isBreak(c)) {
                    field += QLatin1String("\r\n");
                    if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
                    ++i;
                    ++record->lineBreaks;
                    continue;
                }
                field += c;
                ++i;
            }
        }
        // Unquoted text, or what follows a closing quote, up to the separator.
        while (i < size && text.at(i) != separator && !isBreak(text.at(i))) {
            if (text.at(i) != QLatin1Char('"')) field += text.at(i);
            ++i;
        }
        record->fields << field;
        field.clear();
        if (i < size && text.at(i) == separator) {
            ++i;
            continue;
        }
        break;
    }
    if (i < size && text.at(i) == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
    record->end = i + 1;
    return true;
}

}  // namespace

ReadingPass splitAndCheck(const QString& text, CsvGrid& grid, Interaction& ui, const ReadingOptions& options)
{
    ReadingPass pass;
    grid.clear();
    grid.reserve(text.size());
    const QChar separator = separatorOf(text);
    pass.separator = separator;
    bool reportMode = false;
    qsizetype headingSeparators = 0;
    qsizetype row = 0;  // the file's row where the record begins, from 1
    qsizetype from = 0;
    const qsizetype size = text.size();
    QuotedRecord quoted;
    while (from < size) {
        ++row;
        // A line ends at CR LF, LF or a lone CR.
        qsizetype end = from;
        while (end < size && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r')) ++end;
        const QStringView raw = QStringView(text).mid(from, end - from);
        if (end < size && text.at(end) == QLatin1Char('\r') && end + 1 < size && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        const qsizetype recordRow = row;
        qsizetype fields = 0;
        QString cleaned;
        QStringView line = raw;
        // Most lines hold no quote: they are split as they stand, without a copy.
        const bool hasQuotedFields = raw.contains(QLatin1Char('"')) && readQuotedRecord(text, from, separator, &quoted);
        if (hasQuotedFields) {
            from = quoted.end;
            row += quoted.lineBreaks;
            fields = quoted.fields.size();
            if (fields <= kMaxCsvFields) {
                for (QString& field : quoted.fields) {
                    if (options.apostrophesToDollar) field.replace(QLatin1Char('\''), QLatin1Char('$'));
                    grid.appendField(field);
                }
                grid.endLine();
            }
        } else {
            from = end + 1;
            if (options.apostrophesToDollar && raw.contains(QLatin1Char('\''))) {
                cleaned = raw.toString();
                cleaned.replace(QLatin1Char('\''), QLatin1Char('$'));
                line = cleaned;
            }
            fields = line.count(separator) + 1;
            if (fields <= kMaxCsvFields) grid.addLine(line, separator);
        }
        if (fields > kMaxCsvFields) {
            ui.progressClose();
            ui.message(QStringLiteral("Row %1 of the file has %2 fields; the converter reads at most %3 fields "
                                      "in a row.%4Nothing has been imported. Fix the file and try again.")
                           .arg(recordRow)
                           .arg(fields)
                           .arg(kMaxCsvFields)
                           .arg(kEol));
            pass.outcome = ReadingOutcome::Ended;
            return pass;
        }
        // Rows with nothing in any field (spreadsheets write them) are skipped
        // wherever they stand.
        if (grid.dropLastLineIfEmpty()) continue;
        grid.setLastFileRow(recordRow);
        const qsizetype separators = fields - 1;
        if (grid.lineCount() == 1) headingSeparators = separators;
        if (separators != headingSeparators) {
            const QString word = separators > headingSeparators ? QStringLiteral("more") : QStringLiteral("less");
            const QString excerpt =
                excerptOf(clean(hasQuotedFields ? quoted.fields.join(separator) : line.toString()));
            const QString description = QStringLiteral("There are %1 %2 in row %3 which is %4 than in the headings row (%5)")
                                            .arg(separators)
                                            .arg(separatorWord(separator))
                                            .arg(recordRow)
                                            .arg(word)
                                            .arg(headingSeparators);
            if (!reportMode) {
                const bool stop = ui.ask(
                    Question::InvalidFile, QStringLiteral("Invalid file"),
                    description + kEol + kEol + excerpt + kEol + kEol +
                        QStringLiteral("This could put information in the wrong fields. Do you want to stop the "
                                       "processes now and fix your csv file?") +
                        kEol + QStringLiteral("(Click NO to make a report of all errors.)"));
                if (stop) {
                    const QString word = separatorWord(separator);
                    const QString one = word.chopped(1);
                    ui.message(QStringLiteral("Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix %1 problems.").arg(one) +
                               kEol + QStringLiteral("More %1 - check for %1 in the middle of names or text.").arg(word) + kEol +
                               QStringLiteral("Less %1 -often line breaks (carriage returns) in the middle of names or text.").arg(word));
                    grid.dropLastLine();  // the bad record is not read
                    pass.outcome = ReadingOutcome::Ended;
                    return pass;
                }
                reportMode = true;
                ui.progressShow();
                ui.progressSetBarVisible(false);
            }
            pass.report += description + kEol + QString(13, QLatin1Char(' ')) + excerpt + kEol;
            pass.errorRows << recordRow;
            ui.progressSetText(QStringLiteral("Found %1 errors.").arg(pass.errorRows.size()));
            ui.progressRepaint();
        }
        if (ui.yieldPoint()) {
            pass.outcome = ReadingOutcome::Cancelled;
            return pass;
        }
    }
    ui.progressClose();
    return pass;
}

void showRecordProgress(Interaction& ui, QStringView name, qsizetype record)
{
    ui.progressShow();
    ui.progressSetBarVisible(false);
    ui.progressSetText(QStringLiteral("Found  - ") + name.toString() + kEol + QString::number(record) +
                       QStringLiteral(" records"));
    ui.progressRepaint();
}

QString rowLabel(qsizetype fileRow, QStringView name)
{
    return name.isEmpty() ? QStringLiteral("row %1").arg(fileRow)
                          : QStringLiteral("row %1 (%2)").arg(fileRow).arg(name.toString());
}

QString errorReportPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .filePath(QStringLiteral("Converter Errors.txt"));
}

CsvReading readCsvFile(const QString& sourcePath, Interaction& ui, const ReadingOptions& options)
{
    CsvReading reading;
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ui.message(QStringLiteral("Cannot read the file %1:%2%3").arg(sourcePath, kEol, file.errorString()));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    QString text = decodeCsvBytes(file.readAll());
    file.close();
    if (QStringView(text).trimmed().isEmpty()) {
        ui.message(QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(sourcePath));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }

    const ReadingPass pass = splitAndCheck(text, reading.CSVa, ui, options);
    text.clear();
    reading.outcome = pass.outcome;
    reading.separator = pass.separator;
    if (pass.outcome != ReadingOutcome::Continue || pass.report.isEmpty()) return reading;

    const QString path = errorReportPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Complete under its own name before the question that names it; a
    // link at that name is replaced, never written through.
    StoreError error;
    if (!writeWholeFile(path, (pass.report + kEol).toUtf8(), &error)) {
        ui.message(QStringLiteral("The error report could not be written to %1:%2%3")
                       .arg(QDir::toNativeSeparators(path), kEol, error.message));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    const bool exit = ui.ask(Question::ErrorReport, QStringLiteral("Error Report"),
                             QStringLiteral("A list of all errors has been created on your Desktop. Do you want to exit now?"));
    reading.outcome = exit ? ReadingOutcome::Ended : ReadingOutcome::Continue;
    reading.linesInError = pass.errorRows.size();
    return reading;
}

}  // namespace pedimora
