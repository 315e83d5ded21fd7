#pragma once
// The words of the questions a run puts to the person, made here so that
// the reading and the dispatch pass only what the question is about.

#include "run/interaction.h"

#include <QString>

namespace pedimora {

// A question's box: its title and its text.
struct QuestionWords {
    QString title;
    QString text;
};

// Puts the question key to the person in these words.
Answer ask(Interaction& ui, Question key, const QuestionWords& words);

// Columns whose headings name no field; columns: their headings, ", " between.
QuestionWords unmatchedColumnsWords(const QString& columns);
// No column for the animal's sex: infer it from parenthood? The RSD import
// and the CAV import ask in words of their own.
enum class SexQuestionFor { Rsd, Cav };
QuestionWords missingSexWords(SexQuestionFor importer);
// A record whose field count differs from the heading line's: what
// fieldCountText says about it, then its excerpt (recordExcerpt).
QuestionWords invalidFileWords(const QString& description, const QString& excerpt);
// The records in error listed in the report at path; word: the separators'
// word ("commas").
QuestionWords errorReportWords(qsizetype count, const QString& word, const QString& path);
// After a cancel: delete the incomplete new file?
QuestionWords deleteIncompleteWords();

// "There are 3 commas in row 7 which is more than in the headings row (2)".
QString fieldCountText(qsizetype separators, const QString& word, qint64 fileRow, qsizetype headingSeparators);
// The start of a record's text, as the question and the report show it.
QString recordExcerpt(const QString& line);

}  // namespace pedimora
