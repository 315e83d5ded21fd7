#pragma once
// The one place where what a run found becomes words: the lines after the
// completion message, the examples of the check, the table of the results
// window and the saved report. Findings stay data until then, so a run
// that finds a hundred thousand of them words none it does not show.

#include "run/interaction.h"
#include "stores/conversion_state.h"
#include "stores/store_error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace pedimora {

// "row 4" or "row 4 (Rex)": an animal of the file as the findings name it.
QString animalLabel(qint64 row, const QString& name);

// A kind of finding in a few words, for the results table ("Parent not found").
QString findingKindName(FindingKind kind);
// One finding on one line, as the summaries and the report list it
// ("row 3 (Rex): \"32/13/2020\"").
QString findingLine(const Finding& finding);

// The messages after the completion message, one text per box, each group
// of findings under its heading with its first five lines (empty when
// there is nothing to say).
QStringList findingsSummary(const QList<Finding>& findings);
// The first lines of findings, then "and N more" for the rest.
QStringList findingExamples(const QList<Finding>& findings, int shown = 5);

// What a run's report holds: the run, how it ended, and everything it
// found, in full.
struct RunReport {
    QString source;
    QString newFile;
    QString status;          // "Operation completed", or why the run stopped
    QList<Finding> findings;
    QStringList notes;       // what the converter said besides its findings
};

// How a run ended, in one line for its report: completion when it
// completed ("Operation completed"), else its failure's words (failure),
// or that it was cancelled or stopped.
QString runOutcomeText(const ConversionResult& result, const QString& completion, const QString& failure);

// The report as text: the run, then each group of findings under its
// heading with every line.
QString runReportText(const RunReport& report);
// The report as CSV: a heading line, then one line per finding (kind, row,
// detail), and the notes as lines without a row.
QByteArray runReportCsv(const RunReport& report);
// Writes the report to path, as CSV when the name ends in ".csv", as text
// otherwise, through a file that replaces an earlier one only once whole.
// Code None when written.
StoreError saveRunReport(const QString& path, const RunReport& report);
// Why a report could not be saved, for the person.
QString reportNotSavedText(const StoreError& error);

// The "Error Report" question: count lines of the file with another number
// of separators (word: "commas", ...) than the headings are listed in the
// report at path; stop, or go on without them?
QString errorReportQuestion(qsizetype count, const QString& word, const QString& path);

// The two buttons of a question, Yes first ("Stop" / "Go on without these
// lines" for the error report).
struct AnswerWords {
    QString yes;
    QString no;
};
AnswerWords answerWords(Question question);

}  // namespace pedimora
