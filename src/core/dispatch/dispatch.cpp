#include "dispatch/dispatch.h"

#include "convert/cav_to_csv.h"
#include "convert/cav_to_rsd.h"
#include "convert/cav_to_xlsx.h"
#include "convert/rsd_to_cav.h"
#include "convert/rsd_to_csv.h"
#include "convert/rsd_to_xlsx.h"
#include "convert/csv_to_cav.h"
#include "convert/csv_to_rsd.h"
#include "dispatch/rsd_key.h"
#include "csv/workbook_reader.h"
#include "domain/finding_messages.h"
#include "domain/messages.h"
#include "domain/questions.h"
#include "domain/run_messages.h"
#include "run/interaction.h"
#include "stores/output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <new>

namespace pedimora {

QString kindFromExtension(const QString& path)
{
    // Lower case, so that "tree.CAX" is taken like "tree.cax"; both give "rsd".
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt")) return QStringLiteral("csv");
    // Workbooks go to the CSV importers, which read their sheets.
    if (isWorkbook(path)) return QStringLiteral("csv");
    if (ext == QLatin1String("cax") || ext == QLatin1String("rsd")) return QStringLiteral("rsd");
    if (ext == QLatin1String("cav")) return QStringLiteral("cav");
    // An empty kind means the extension is not known; decideConversion answers it by asking for
    // the file type.
    return {};
}

namespace {

// Where the file name's last extension starts in path (its end when it has
// none; a name that only starts with a dot, ".cax", has none).
qsizetype extensionStart(const QString& path)
{
    qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    // Windows takes both separators, so the name starts after whichever comes last.
    nameStart = qMax(nameStart, path.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the name's first character. In "a.b/cd" the dot is at 1 and the name
    // starts at 4, so the end, 6, is returned and the folder's dot is left alone.
    return dot > nameStart ? dot : path.size();
}

}  // namespace

// The suffix may be more than an extension: "ab.rsd" with "( tree ).csv" gives "ab( tree ).csv".
QString getNewName(const QString& path, const QString& suffix)
{
    // Only the file name's last extension is replaced, so the new file is
    // always in the source's folder ("sub/ab" -> "sub/ab.cax").
    return path.left(extensionStart(path)) + suffix;
}

// The note goes before the extension, so the file keeps its kind: "ab.cax" with "incomplete" gives
// "ab (incomplete).cax". Without an extension it goes at the end.
QString nameBeside(const QString& path, const QString& note)
{
    const qsizetype end = extensionStart(path);
    return path.left(end) + QStringLiteral(" (") + note + QLatin1Char(')') + path.mid(end);
}

namespace {

const ConverterEntry kConverters[] = {
    {Converter::CsvToRsd, "csv", "rsd", convertCsvToRsd, ".cax", true, Completion::Operation},
    {Converter::CsvToCav, "csv", "cav", convertCsvToCav, nullptr, false, Completion::Operation},
    {Converter::RsdToCsv, "rsd", "csv", convertRsdToCsv, "( tree ).csv", false, Completion::Operation},
    {Converter::RsdToCav, "rsd", "cav", convertRsdToCav, nullptr, false, Completion::Operation},
    {Converter::CavToCsv, "cav", "csv", convertCavToCsv, "( tree ).csv", false, Completion::Export},
    {Converter::CavToRsd, "cav", "rsd", convertCavToRsd, ".cax", true, Completion::Conversion},
    {Converter::RsdToXlsx, "rsd", "xlsx", convertRsdToXlsx, "( tree ).xlsx", false, Completion::Operation},
    {Converter::CavToXlsx, "cav", "xlsx", convertCavToXlsx, "( tree ).xlsx", false, Completion::Export},
};

}  // namespace

// The entry lives in the static table, so the pointer stays valid; it is null for a converter
// without a row, which callers must check.
const ConverterEntry* converterEntry(Converter converter)
{
    for (const ConverterEntry& entry : kConverters)
        if (entry.converter == converter) return &entry;
    return nullptr;
}

DispatchDecision decideConversion(const QString& fromFileType, const QString& toFileType, const QString& path)
{
    DispatchDecision d;
    if (path.isEmpty()) {
        d.message = noFileChosenText();
        return d;
    }
    if (fromFileType.isEmpty() || toFileType.isEmpty()) {
        d.message = noFileTypesChosenText();
        return d;
    }
    d.showsDestination = true;
    if (fromFileType == toFileType) {
        d.message = alreadyInFormatText(fromFileType);
        return d;
    }
    if (fromFileType == QLatin1String("csv") && toFileType == QLatin1String("xlsx")) {
        d.message = alreadySpreadsheetText();
        return d;
    }
    for (const ConverterEntry& entry : kConverters) {
        if (fromFileType != QLatin1String(entry.from) || toFileType != QLatin1String(entry.to)) continue;
        d.converter = entry.converter;
        d.needsCavFile = entry.destinationSuffix == nullptr;
        if (entry.namedInDecision) d.destinationPath = getNewName(path, QString::fromLatin1(entry.destinationSuffix));
        break;
    }
    return d;
}

namespace {

// The names an incomplete file may be kept under, in turn: the
// destination's, "NAME (incomplete).EXT", "NAME (incomplete 2).EXT", ...
QString incompleteName(const QString& destination, int attempt)
{
    constexpr int kMostNumbered = 999;
    if (attempt == 0) return destination;
    // The empty name ends the series: after the destination's own name come at most 999 with a
    // note.
    if (attempt > kMostNumbered) return {};
    return nameBeside(destination, attempt == 1 ? QStringLiteral("incomplete")
                                                : QStringLiteral("incomplete %1").arg(attempt));
}

void keepIncompleteFile(OutputFile& output, Interaction& ui)
{
    const QString destination = output.destination();
    if (!output.commitWithoutReplacing([&](int attempt) { return incompleteName(destination, attempt); })) {
        ui.message(incompleteNotKeptText(destination, output.error().detail));
        return;
    }
    if (output.destination() == destination) {
        ui.message(incompleteKeptText(destination));
        return;
    }
    ui.message(incompleteKeptText(output.destination(), destination));
}

}  // namespace

bool cancelConversion(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    if (request.destinationIsOwnDatabase) {
        // The run's records went back with its transaction; the database
        // itself may hold other records.
        ui.progressClose();
        ui.message(cavKeptAfterCancelText(request.destinationPath));
        return false;
    }
    const Answer answer = ask(ui, Question::DeleteIncomplete, deleteIncompleteWords());
    // The incomplete file is still under its temporary name: Yes removes it
    // and an earlier file of the destination's name stays; No keeps it under
    // a name nothing has, so an earlier file is never replaced by it.
    bool deleted = false;
    if (const std::shared_ptr<OutputFile> output = std::move(state.output); output && output->isOpen()) {
        if (answer == Answer::Yes) {
            output->discard();
            deleted = true;
        } else if (answer == Answer::Unanswered) {
            output->discard();
        } else {
            keepIncompleteFile(*output, ui);
        }
    }
    ui.progressClose();
    return deleted;
}

namespace {

// The checks every conversion makes before anything is opened: the source
// is a plain file, and the destination is not the source itself.
ConversionFailure refusal(const ConversionRequest& request)
{
    using Kind = ConversionFailure::Kind;
    const QFileInfo source(request.sourcePath);
    if (source.exists() && !source.isFile()) return {Kind::SourceNotPlainFile, StoreError(), request.sourcePath, {}};
    if (!request.destinationPath.isEmpty() && isSameFile(request.sourcePath, request.destinationPath))
        return {Kind::DestinationIsSource, StoreError(), request.destinationPath, {request.sourcePath}};
    return {};
}

}  // namespace

ConversionResult runConverter(Converter converter, ConversionRequest& request, ConversionState& state,
                              Interaction& ui)
{
    const ConverterEntry* entry = converterEntry(converter);
    if (!entry) return ConversionResult::failed();
    request.destinationIsOwnDatabase = entry->destinationSuffix == nullptr;
    state.output.reset();
    // The exporters' destination is named here, not by the exporter, unless
    // the caller chose one (the command line's --output).
    if (!entry->namedInDecision && entry->destinationSuffix && request.destinationPath.isEmpty())
        request.destinationPath = getNewName(request.sourcePath, QString::fromLatin1(entry->destinationSuffix));
    if (ConversionFailure why = refusal(request); why.isSet()) {
        ui.beep();
        ConversionResult refused = ConversionResult::failedWith(std::move(why));
        tellOutcome(converter, refused, request.settings, ui);
        return refused;
    }
    const RsdKeyForRun rsdKey(*entry, request, ui);
    ConversionResult result;
    try {
        // The converter's connections are closed when it returns, before
        // its new file is renamed or deleted.
        result = entry->convert(request, state, ui);
    } catch (const std::bad_alloc&) {
        result = ConversionResult::failed();
        state.output.reset();
        ui.progressClose();
        ui.message(outOfMemoryText());
    }
    if (result.failure.kind == ConversionFailure::Kind::Unanswered) {
        state.output.reset();
        ui.progressClose();
    }
    tellOutcome(converter, result, request.settings, ui);
    const bool kept = state.output && state.output->isCommitted();
    if (result.status == ConversionResult::Status::Cancelled) {
        const std::shared_ptr<OutputFile> output = state.output;
        result.incompleteDeleted = cancelConversion(request, state, ui);
        if (output && output->isCommitted()) result.newFile = output->destination();
    } else if (result.status == ConversionResult::Status::Completed && (kept || request.destinationIsOwnDatabase)) {
        result.newFile = request.destinationPath;
    }
    // A run that did not complete leaves no temporary file behind.
    state.output.reset();
    return result;
}

void tellOutcome(Converter converter, const ConversionResult& result, const AppSettings& settings, Interaction& ui)
{
    if (const Notice failure = failureNotice(result.failure, settings); !failure.text.isEmpty()) ui.message(failure);
    if (result.connectionLost) ui.message(unableToConnectText());
    const ConverterEntry* entry = converterEntry(converter);
    RunResults results;
    results.completed = entry && result.status == ConversionResult::Status::Completed;
    if (results.completed)
        results.status = Notice{completionText(entry->completion), QString(), NoticeKind::Completion, QString()};
    results.outcome = runOutcomeText(result, results.status.text, failureNotice(result.failure, settings).text);
    results.findings = result.findings;
    results.notes = result.summary;
    results.summary = findingsSummary(result.findings) + result.summary;
    if (results.completed || !results.summary.isEmpty()) ui.showResults(results);
}

RunReport runReport(Converter converter, const ConversionRequest& request, const ConversionResult& result)
{
    const ConverterEntry* entry = converterEntry(converter);
    const bool completed = entry && result.status == ConversionResult::Status::Completed;
    RunReport report;
    report.source = request.sourcePath;
    report.newFile = result.newFile;
    report.status = runOutcomeText(result, completed ? completionText(entry->completion) : QString(),
                                   failureNotice(result.failure, request.settings).text);
    report.findings = result.findings;
    report.notes = result.summary;
    return report;
}

// For callers that need nothing from the state; it ends with the call, and with it its hold on the
// output.
ConversionResult runConverter(Converter converter, ConversionRequest& request, Interaction& ui)
{
    ConversionState state;
    return runConverter(converter, request, state, ui);
}

}  // namespace pedimora
