/*
 * Words the check's results as plain strings: functions take the values already found, hold no
 * state and read no file. Most lines come in layers, a label function, a text function and a line
 * function that joins both through line(), so the text report and the table of findings get the
 * same words. A change to a label or text therefore reaches both. Which lines appear, and in what
 * order, is the caller's choice.
 */
#include "domain/check_words.h"

#include <QDir>

namespace pedimora {

QString checkMissingFileText(const QString& path)
{
    return QStringLiteral("The file %1 does not exist.").arg(QDir::toNativeSeparators(path));
}

QString checkUnreadableText(const QString& path, const QString& reason)
{
    // One arg() call with both strings fills the markers in a single pass, so a "%2" inside the
    // path stays as it is instead of being replaced by the reason.
    return QStringLiteral("Cannot read the file %1: %2").arg(path, reason);
}

QString checkEmptyText(const QString& path)
{
    return QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(path);
}

namespace {

// "Label: value", as the text report writes an item.
QString line(const QString& label, const QString& value)
{
    return label + QStringLiteral(": ") + value;
}

}  // namespace

QString checkSeparatorLabel()
{
    return QStringLiteral("Separator");
}

QString checkSeparatorLine(const QString& separatorName)
{
    return line(checkSeparatorLabel(), separatorName);
}

QString checkEncodingLine(const QString& encoding)
{
    return QStringLiteral("Encoding: %1").arg(encoding);
}

QString checkSheetLabel()
{
    return QStringLiteral("Sheet");
}

QString checkSheetText(const QString& sheet)
{
    // An empty sheet name still gives a value, so the line reads "Sheet: none read" and not a bare
    // label.
    return sheet.isEmpty() ? QStringLiteral("none read") : sheet;
}

QString checkSheetLine(const QString& sheet)
{
    return line(checkSheetLabel(), checkSheetText(sheet));
}

QString checkRefusalLabel()
{
    return QStringLiteral("The file cannot be converted");
}

QString checkRefusalHeading()
{
    // Built from the label, so the heading and the table's label cannot drift apart.
    return checkRefusalLabel() + QLatin1Char(':');
}

QString checkHeadingsHeading()
{
    return QStringLiteral("Headings:");
}

QString checkFieldsText(const QString& fields)
{
    return fields.isEmpty() ? QStringLiteral("not imported") : fields;
}

QString checkHeadingLine(const QString& heading, const QString& fields)
{
    // The indent is the same four spaces as in checkExampleLine. A heading is text from the
    // person's file, so both strings go into one arg() call: a percent sign in it is not taken for
    // a marker.
    return QStringLiteral("    %1 -> %2").arg(heading, checkFieldsText(fields));
}

QString checkNamesLabel()
{
    return QStringLiteral("Names");
}

QString checkNamedByIdText()
{
    return QStringLiteral("none in the file; each animal is named by its id");
}

QString checkNamedByIdLine()
{
    return line(checkNamesLabel(), checkNamedByIdText());
}

QString checkRecordsLeftOutLine(const QString& word, qsizetype count)
{
    // The word goes in before the count, so it must hold no place marker of its own.
    return QStringLiteral("Records left out (another number of %1 than the headings row): %2").arg(word).arg(count);
}

namespace {

// FromValues names no order of its own and is worded as day first, the same as DayMonthYear.
QString orderWords(DateOrder order)
{
    switch (order) {
    case DateOrder::MonthDayYear: return QStringLiteral("month first");
    case DateOrder::YearMonthDay: return QStringLiteral("year first");
    case DateOrder::DayMonthYear:
    case DateOrder::FromValues: break;
    }
    return QStringLiteral("day first");
}

}  // namespace

// The bracket says where the order came from and is never empty. Month first against a day first
// locale gives "the locale reads day first", with "as chosen; " before it when the person chose
// the order. Where both orders agree it is "as chosen" or "as the locale reads".
QString checkDateOrderLine(const QString& field, DateOrder order, DateOrder localeOrder, bool chosen)
{
    QString name = field;
    // An empty field name has no first character to read or replace.
    if (!name.isEmpty()) name[0] = name.at(0).toUpper();
    QString how;
    if (chosen) how = QStringLiteral("as chosen");
    if (order != localeOrder)
        how += (how.isEmpty() ? QString() : QStringLiteral("; ")) +
               QStringLiteral("the locale reads %1").arg(orderWords(localeOrder));
    else if (!chosen)
        how = QStringLiteral("as the locale reads");
    return QStringLiteral("%1: %2 (%3)").arg(name, orderWords(order), how);
}

QString checkSexesLabel()
{
    return QStringLiteral("Sexes");
}

QString checkSexesText(qsizetype males, qsizetype females, qsizetype unknown)
{
    return QStringLiteral("%1 male, %2 female, %3 not recognised").arg(males).arg(females).arg(unknown);
}

QString checkSexesLine(qsizetype males, qsizetype females, qsizetype unknown)
{
    return line(checkSexesLabel(), checkSexesText(males, females, unknown));
}

QString checkNoSexColumnText()
{
    return QStringLiteral("no sex column (the import offers to infer them from parents)");
}

QString checkNoSexColumnLine()
{
    // Has the same label as checkSexesLine, so a file without a sex column still gets its "Sexes"
    // line.
    return line(checkSexesLabel(), checkNoSexColumnText());
}

QString checkUnknownSexExample(const QString& row, const QString& word)
{
    return QStringLiteral("%1: \"%2\"").arg(row, word);
}

QString checkExampleLine(const QString& example)
{
    return QStringLiteral("    ") + example;
}

QString checkCountLabel(CheckCount what)
{
    // No default case, so a compiler that warns about unhandled enumerators points here when
    // CheckCount grows. A value without a case gets an empty label.
    switch (what) {
    case CheckCount::Animals: return QStringLiteral("Animals");
    case CheckCount::DobUnreadable: return QStringLiteral("Dates of birth that cannot be read");
    case CheckCount::BoughtUnreadable: return QStringLiteral("Dates bought that cannot be read");
    case CheckCount::Unnamed: return QStringLiteral("Records without a name");
    case CheckCount::ParentsLinkedById: return QStringLiteral("Parents linked by id");
    case CheckCount::DanglingIds: return QStringLiteral("Parent ids that are no animal's id (kept as names)");
    case CheckCount::SharedIds: return QStringLiteral("Parent ids of several animals (not linked)");
    case CheckCount::OwnParent: return QStringLiteral("Animals given as their own parent (not linked)");
    case CheckCount::UnknownParents: return QStringLiteral("Parents given as unknown (NA, 0, ...)");
    case CheckCount::LinkedExactly: return QStringLiteral("Parents linked exactly");
    case CheckCount::BySubstring: return QStringLiteral("Parents linked by a part of a name");
    case CheckCount::Unmatched: return QStringLiteral("Parents not linked");
    case CheckCount::FatherFemale: return QStringLiteral("Fathers recorded female");
    case CheckCount::MotherMale: return QStringLiteral("Mothers recorded male");
    case CheckCount::SameParents: return QStringLiteral("Same animal as father and mother");
    case CheckCount::ParentYounger: return QStringLiteral("Parents born after their offspring");
    case CheckCount::Loops: return QStringLiteral("Loops (an animal among its own ancestors)");
    }
    return {};
}

QString checkCountLine(CheckCount what, qsizetype count)
{
    // A count of 0 is written like any other; leaving such lines out is up to the caller.
    return line(checkCountLabel(what), QString::number(count));
}

QString checkIdOneLine(qsizetype timesAsNoParent)
{
    // The count doubles as the switch between the two readings: 3 gives "read as no parent ... (3
    // time(s))", 0 says that the id links to an animal.
    if (timesAsNoParent > 0)
        return QStringLiteral("Parent id 1: read as no parent, as no animal has the id 1 (%1 time(s))").arg(timesAsNoParent);
    return QStringLiteral("Parent id 1: links to the animal whose id is 1");
}

QString checkConclusion(bool cancelled, bool clean)
{
    // Tested before clean, because a check that was stopped early may not have reached the records
    // that would change the answer.
    if (cancelled) return QStringLiteral("The check was cancelled: it shows only what it found until then.");
    return clean ? QStringLiteral("A conversion would complete with nothing left out.")
                 : QStringLiteral("A conversion would leave something out or stop; see above.");
}

}  // namespace pedimora
