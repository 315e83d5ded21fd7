/*
 * Makes the title and text of each question as plain data; nothing reaches the person until ask
 * hands the words to the Interaction. For a record with a wrong field count, fieldCountText and
 * recordExcerpt make the two parts that invalidFileWords joins. The functions keep no state.
 */
#include "domain/questions.h"

#include "domain/finding_messages.h"
#include "stores/field_format.h"

namespace pedimora {

// The key travels with the words because a front end may answer by key without showing them. The
// result can also be Unanswered, so a caller must not take "not No" for Yes.
Answer ask(Interaction& ui, Question key, const QuestionWords& words)
{
    return ui.ask(key, words.title, words.text);
}

QuestionWords unmatchedColumnsWords(const QString& columns)
{
    // The headings are joined with + and not through arg, so a percent sign in one stays as it is.
    return {QStringLiteral("Before you begin!"),
            QStringLiteral("The column(s) ") + columns +
                QStringLiteral(" will not be imported unless you assign an existing Pedimora field "
                               "name (see Help for list) or a custom field heading to the column ") +
                QStringLiteral("ie. customfield1, customfield2 ...customfield6.") + kEol +
                QStringLiteral("Do you want to continue?")};
}

QuestionWords missingSexWords(SexQuestionFor importer)
{
    // Only the first sentence differs by importer; the title and the advice on answering NO are
    // shared.
    const QString question =
        importer == SexQuestionFor::Rsd
            ? QStringLiteral("The converter cannot find a column for the animal's sex. Do you want to determine the sex "
                             "by whether it has been a father or mother in the past?")
            : QStringLiteral("The converter cannot find information for the sex field. Do you want to determine the sex "
                             "by whether the animal has been a father or mother in the past?");
    return {QStringLiteral("Missing field"),
            question + kEol +
                QStringLiteral("Click NO if you have called your sex field something else. The converter will "
                               "exit. Go back to your file and fix it.") +
                QStringLiteral("?")};
}

QuestionWords invalidFileWords(const QString& description, const QString& excerpt)
{
    return {QStringLiteral("Invalid file"),
            description + kEol + kEol + excerpt + kEol + kEol +
                QStringLiteral("This could put information in the wrong fields. Stop now and fix the file, or "
                               "list every such line in a report beside the file and decide then?")};
}

QuestionWords errorReportWords(qsizetype count, const QString& word, const QString& path)
{
    // Only the title is made here; errorReportQuestion words the count, the separators and the
    // path.
    return {QStringLiteral("Error Report"), errorReportQuestion(count, word, path)};
}

QuestionWords deleteIncompleteWords()
{
    return {QStringLiteral("Delete Incomplete File"),
            QStringLiteral("The new file doesn't contain all the records yet.\r\n"
                           "Do you want to delete the new file? ")};
}

QString fieldCountText(qsizetype separators, const QString& word, qint64 fileRow, qsizetype headingSeparators)
{
    // Each arg fills the lowest marker left, so the calls must keep the order of %1 to %5. The
    // wording holds only for counts that differ, since equal ones would read as "less".
    return QStringLiteral("There are %1 %2 in row %3 which is %4 than in the headings row (%5)")
        .arg(separators)
        .arg(word)
        .arg(fileRow)
        .arg(separators > headingSeparators ? QStringLiteral("more") : QStringLiteral("less"))
        .arg(headingSeparators);
}

QString recordExcerpt(const QString& line)
{
    // The first 55 characters, never half a surrogate pair.
    qsizetype n = qMin<qsizetype>(55, line.size());
    // QString counts UTF-16 units. When a pair takes units 55 and 56, the cut would keep its first
    // half alone, so n drops to 54. A line of 55 units or fewer is taken whole and needs no check,
    // yet it gets the dots too; an empty one gives "[ ... ]".
    if (n < line.size() && n > 0 && line.at(n - 1).isHighSurrogate()) --n;
    return QStringLiteral("[ ") + line.left(n) + QStringLiteral("... ]");
}

}  // namespace pedimora
