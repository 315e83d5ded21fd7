#pragma once
// The dispatch: from (source kind, destination kind, path) to one converter
// run, or to the message that stops it. The window and the command line
// both decide through it.

#include "domain/finding_messages.h"
#include "domain/run_messages.h"
#include "stores/conversion_state.h"

#include <QString>

#include <functional>

namespace pedimora {

class Interaction;

enum class Converter { None, CsvToRsd, CsvToCav, RsdToCsv, CavToCsv, CavToRsd, RsdToCav, RsdToXlsx, CavToXlsx };

struct DispatchDecision {
    Converter converter = Converter::None;
    // A message box to show instead of a run ("Please choose a file to
    // convert.", "File is already in selected format (csv)", ...).
    QString message;
    // The two missing-input messages stop before the destination labels
    // are touched; every other outcome shows them afterwards.
    bool showsDestination = false;
    // For the two RSD destinations: the new file beside the source.
    QString destinationPath;
    // For the two CAV destinations: the empty CAV database comes from the
    // person (makeCavFile in the window, --into on the command line).
    bool needsCavFile = false;
};

DispatchDecision decideConversion(const QString& fromFileType, const QString& toFileType, const QString& path);

// The kind a file's extension stands for: csv and txt "csv", and so the
// workbooks xlsx, ods and xls, which the CSV importers read; cax and rsd
// "rsd", cav "cav" (letter case ignored); empty for any other.
QString kindFromExtension(const QString& path);

// The destination beside the source (the old program's name): the file
// name's last extension replaced by suffix ("herd.csv" -> "herd.cax",
// "herd.backup.cax" -> "herd.backup( tree ).csv"), or suffix appended to a
// name without one ("noext" -> "noext.cax").
QString getNewName(const QString& path, const QString& suffix);

// path with " (note)" before its file name's last extension ("herd.cax",
// "incomplete" -> "herd (incomplete).cax"; "noext" -> "noext (incomplete)").
QString nameBeside(const QString& path, const QString& note);

// Every converter entry point has this signature: it reads
// request.sourcePath, writes request.destinationPath (named by the caller or
// the dispatch before the call) through an OutputFile that it puts in
// state.output, opens and closes its own connections, and returns how the
// run ended: its failure as data, or its summary; the dispatch says both
// (tellOutcome).
using ConvertFunction = ConversionResult (*)(const ConversionRequest& request, ConversionState& state,
                                             Interaction& ui);

// One row of the registration table: which kinds it converts between, the
// entry point, and how the destination is named.
struct ConverterEntry {
    Converter converter;
    const char* from;  // "csv" (a CSV file or a workbook), "rsd" or "cav"
    // "csv", "rsd", "cav" or "xlsx" (the exports as a workbook)
    const char* to;
    ConvertFunction convert;
    // The new file beside the source gets this suffix in place of the
    // source's last extension (see getNewName); null for a CAV destination,
    // which the person names.
    const char* destinationSuffix;
    // The decision names the destination before the run (the RSD
    // destinations, shown in the window's labels before Convert).
    bool namedInDecision;
    // What a completed run says first ("Operation completed", ...).
    Completion completion;
};

// The converters, in one table the dispatch decides and runs from.
const ConverterEntry* converterEntry(Converter converter);

// Runs the chosen converter on request (sourcePath and, where the decision
// or the caller gives one, destinationPath already set; an exporter's
// destination is named here when it is empty, and destinationIsOwnDatabase
// is set from the table). Refuses a source that is not a plain file and a
// destination that is the source. After a cancel it runs the cancel
// procedure (offer to delete the incomplete file, close the progress
// window) once the converter has closed its connections. Running out of
// memory or an unanswered question ends the run as a failure, with nothing
// left behind. It says how the run ended (tellOutcome). state holds the new
// file only while the run lasts.
ConversionResult runConverter(Converter converter, ConversionRequest& request, ConversionState& state,
                              Interaction& ui);
// The same, for a run whose Cancel no window shares (the command line).
ConversionResult runConverter(Converter converter, ConversionRequest& request, Interaction& ui);

// Says how a converter's run ended: why it failed, or its completion
// message, then its summary.
void tellOutcome(Converter converter, const ConversionResult& result, const AppSettings& settings, Interaction& ui);

// The full report of a run that has ended (after runConverter): its source,
// its new file, how it ended and everything it found.
RunReport runReport(Converter converter, const ConversionRequest& request, const ConversionResult& result);

// The progress window's Cancel: asks "Delete Incomplete File", then
// discards the new file in state.output (Yes) or keeps it (No) and says
// where: under request.destinationPath when nothing has that name, else
// beside it as "NAME (incomplete).EXT" (numbered when that is taken too);
// closes the progress window. True when the incomplete file was deleted.
// An earlier file at destinationPath is never deleted or replaced. The person's own CAV database is never offered for deletion: it
// is kept, and said so. A question nobody can answer discards the
// incomplete file, as after a failure: nothing is guessed.
bool cancelConversion(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
