#pragma once
// The words of the check before converting: the check counts and chooses
// its lines, these word each one, for the text report (--check) and, as a
// label and a value, for the window's table of findings.

#include "stores/conversion_state.h"

#include <QString>

namespace pedimora {

// Why the file cannot be checked at all.
QString checkMissingFileText(const QString& path);
QString checkUnreadableText(const QString& path, const QString& reason);
QString checkEmptyText(const QString& path);

QString checkSeparatorLabel();  // "Separator"
QString checkSeparatorLine(const QString& separatorName);
QString checkEncodingLine(const QString& encoding);
QString checkSheetLabel();  // "Sheet"
// The sheet read; empty: none.
QString checkSheetText(const QString& sheet);
QString checkSheetLine(const QString& sheet);
// Before the reason the file cannot be converted: "The file cannot be
// converted", and with a colon as the heading above it.
QString checkRefusalLabel();
QString checkRefusalHeading();
QString checkHeadingsHeading();
// The fields a heading fills, or that it is not imported (fields empty).
QString checkFieldsText(const QString& fields);
// A heading and the fields it fills (empty: not imported).
QString checkHeadingLine(const QString& heading, const QString& fields);
QString checkNamesLabel();        // "Names"
QString checkNamedByIdText();     // "none in the file; each animal is named by its id"
QString checkNamedByIdLine();
// word: the separators' word ("commas").
QString checkRecordsLeftOutLine(const QString& word, qsizetype count);
// "Date of birth: month first (the locale reads day first)"; field: the
// field's name as the check names fields.
QString checkDateOrderLine(const QString& field, DateOrder order, DateOrder localeOrder, bool chosen);
QString checkSexesLabel();  // "Sexes"
QString checkSexesText(qsizetype males, qsizetype females, qsizetype unknown);
QString checkSexesLine(qsizetype males, qsizetype females, qsizetype unknown);
QString checkNoSexColumnText();
QString checkNoSexColumnLine();
// An example of a sex word not recognised: where it stands, and the word.
QString checkUnknownSexExample(const QString& row, const QString& word);
// One example below a count.
QString checkExampleLine(const QString& example);

// The lines that are a count of something.
enum class CheckCount {
    Animals,
    DobUnreadable,
    BoughtUnreadable,
    Unnamed,
    ParentsLinkedById,
    DanglingIds,
    SharedIds,
    OwnParent,
    UnknownParents,
    LinkedExactly,
    BySubstring,
    Unmatched,
    FatherFemale,
    MotherMale,
    SameParents,
    ParentYounger,
    Loops,
};
// What is counted ("Parents linked exactly"), and the line with the count.
QString checkCountLabel(CheckCount what);
QString checkCountLine(CheckCount what, qsizetype count);
// How a parent id 1 was read: as no parent (times > 0), or as the animal
// whose id is 1.
QString checkIdOneLine(qsizetype timesAsNoParent);

// The last line: whether a conversion would take the file whole.
QString checkConclusion(bool cancelled, bool clean);

}  // namespace pedimora
