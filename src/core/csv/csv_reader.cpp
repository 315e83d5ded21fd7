#include "csv/csv_reader.h"

#include "csv/csv_grid.h"
#include "domain/normalise.h"
#include "stores/field_format.h"
#include "stores/interaction.h"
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

qsizetype countCommas(QStringView text) { return text.count(QLatin1Char(',')); }

ReadingPass splitAndCheck(const QString& text, CsvGrid& grid, Interaction& ui, const ReadingOptions& options)
{
    ReadingPass pass;
    grid.clear();
    grid.reserve(text.size());
    bool reportMode = false;
    qsizetype headingCommas = 0;
    qsizetype n = 0;
    qsizetype from = 0;
    const qsizetype size = text.size();
    while (from < size) {
        // A line ends at CR LF, LF or a lone CR.
        qsizetype end = from;
        while (end < size && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r')) ++end;
        const QStringView raw = QStringView(text).mid(from, end - from);
        if (end < size && text.at(end) == QLatin1Char('\r') && end + 1 < size && text.at(end + 1) == QLatin1Char('\n'))
            ++end;
        from = end + 1;

        // The line holds no CR or LF; without quotes or apostrophes to
        // change, cleaning it is trimming it, and the view needs no copy.
        QString cleaned;
        QStringView line = raw.trimmed();
        const bool apostrophes = options.apostrophesToDollar && raw.contains(QLatin1Char('\''));
        if (apostrophes || raw.contains(QLatin1Char('"'))) {
            cleaned = clean(raw.toString());
            if (options.apostrophesToDollar) cleaned.replace(QLatin1Char('\''), QLatin1Char('$'));
            line = cleaned;
        }
        const qsizetype commas = countCommas(line);
        if (commas + 1 > kMaxCsvFields) {
            ui.progressClose();
            ui.message(QStringLiteral("Row %1 of the file has %2 fields; the converter reads at most %3 fields "
                                      "in a row.%4Nothing has been imported. Fix the file and try again.")
                           .arg(n + 1)
                           .arg(commas + 1)
                           .arg(kMaxCsvFields)
                           .arg(kEol));
            pass.outcome = ReadingOutcome::Ended;
            return pass;
        }
        if (n == 0) headingCommas = commas;
        if (commas != headingCommas) {
            const QString word = commas > headingCommas ? QStringLiteral("more") : QStringLiteral("less");
            const QString excerpt = excerptOf(line.toString());
            const QString description = QStringLiteral("There are %1 commas in row %2 which is %3 than in the headings row (%4)")
                                            .arg(commas)
                                            .arg(n + 1)
                                            .arg(word)
                                            .arg(headingCommas);
            if (!reportMode) {
                const bool stop = ui.ask(
                    Question::InvalidFile, QStringLiteral("Invalid file"),
                    description + kEol + kEol + excerpt + kEol + kEol +
                        QStringLiteral("This could put information in the wrong fields. Do you want to stop the "
                                       "processes now and fix your csv file?") +
                        kEol + QStringLiteral("(Click NO to make a report of all errors.)"));
                if (stop) {
                    ui.message(QStringLiteral("Tip - Open the file in a plain text editor eg. Notepad or Text Edit to fix comma problems.") +
                               kEol + QStringLiteral("More commas - check for commas in the middle of names or text.") + kEol +
                               QStringLiteral("Less commas -often line breaks (carriage returns) in the middle of names or text."));
                    pass.outcome = ReadingOutcome::Ended;
                    return pass;
                }
                reportMode = true;
                ui.progressShow();
                ui.progressSetBarVisible(false);
            }
            pass.report += description + kEol + QString(13, QLatin1Char(' ')) + excerpt + kEol;
            ++pass.errorCount;
            ui.progressSetText(QStringLiteral("Found %1 errors.").arg(pass.errorCount));
            ui.progressRepaint();
        }
        grid.addLine(line);
        ++n;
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

QString errorReportPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
        .filePath(QStringLiteral("Converter Errors.txt"));
}

CsvReading readCsvFile(const ConversionState& state, Interaction& ui, const ReadingOptions& options)
{
    CsvReading reading;
    QFile file(state.sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ui.message(QStringLiteral("Cannot read the file %1:%2%3").arg(state.sourcePath, kEol, file.errorString()));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }
    QString text = decodeCsvBytes(file.readAll());
    file.close();
    if (QStringView(text).trimmed().isEmpty()) {
        ui.message(QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(state.sourcePath));
        reading.outcome = ReadingOutcome::Ended;
        return reading;
    }

    const ReadingPass pass = splitAndCheck(text, reading.CSVa, ui, options);
    text.clear();
    reading.outcome = pass.outcome;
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
    return reading;
}

}  // namespace pedimora
