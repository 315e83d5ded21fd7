#pragma once
// What the dispatch says around a run, worded here so that every sentence
// for the person is made in domain: why a run cannot start, how it
// completed, what became of a cancelled run's new file.

#include <QString>

namespace pedimora {

// Why the choices cannot start a run (the dispatch's decision).
QString noFileChosenText();
QString noFileTypesChosenText();
// The source is already of the kind chosen: "csv", "rsd" or "cav"; empty
// for any other kind.
QString alreadyInFormatText(const QString& kind);
QString alreadySpreadsheetText();

// What a completed run says first, by the kind of run.
enum class Completion { Operation, Export, Conversion };
QString completionText(Completion completion);

// The checks before anything is opened.
QString sourceNotPlainFileText(const QString& source);
QString replacesSourceText(const QString& destination, const QString& source);
// The run stopped for want of memory.
QString outOfMemoryText();

// After a cancel: the person's own CAV database is never deleted.
QString cavKeptAfterCancelText(const QString& database);
// The incomplete file kept: under the destination's own name (earlier
// empty), or beside an earlier file of that name which stays as it was.
QString incompleteKeptText(const QString& kept, const QString& earlier = QString());
// It could not be kept under any name; why, in the store's words.
QString incompleteNotKeptText(const QString& destination, const QString& detail);

}  // namespace pedimora
