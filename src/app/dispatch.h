#pragma once
// The dispatch: from (source kind, destination kind, path) to one converter
// run, or to the message that stops it. The window and the command line
// both decide through it.

#include "stores/conversion_state.h"

#include <QString>

#include <functional>

namespace pedimora {

class Interaction;

enum class Converter { None, CsvToRsd, CsvToCav, RsdToCsv, CavToCsv, CavToRsd, RsdToCav };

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

// path without its last four characters, followed by suffix.
QString getNewName(const QString& path, const QString& suffix);

// Runs the chosen converter on state (sourcePath and, where the decision
// gives one, destinationPath already set). After a cancel it runs the
// cancel procedure (close the RSD connection, offer to delete the
// incomplete file, close the progress window).
ConversionResult runConverter(Converter converter, ConversionState& state, Interaction& ui);

// The progress window's Cancel: closes the shared RSD connection, asks
// "Delete Incomplete File", deletes destinationPath on Yes when it exists,
// closes the progress window. True when the file was deleted. The person's
// own CAV database is never offered for deletion: it is kept, and said so.
bool cancelConversion(ConversionState& state, Interaction& ui);

}  // namespace pedimora
