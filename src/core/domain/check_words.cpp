#include "domain/check_words.h"

#include <QDir>

namespace pedimora {

QString checkMissingFileText(const QString& path)
{
    return QStringLiteral("The file %1 does not exist.").arg(QDir::toNativeSeparators(path));
}

QString checkUnreadableText(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot read the file %1: %2").arg(path, reason);
}

QString checkEmptyText(const QString& path)
{
    return QStringLiteral("The file %1 is empty: there is nothing to convert.").arg(path);
}

QString checkSeparatorLine(const QString& separatorName)
{
    return QStringLiteral("Separator: %1").arg(separatorName);
}

QString checkEncodingLine(const QString& encoding)
{
    return QStringLiteral("Encoding: %1").arg(encoding);
}

QString checkSheetLine(const QString& sheet)
{
    return sheet.isEmpty() ? QStringLiteral("Sheet: none read") : QStringLiteral("Sheet: %1").arg(sheet);
}

QString checkRefusalHeading()
{
    return QStringLiteral("The file cannot be converted:");
}

QString checkHeadingsHeading()
{
    return QStringLiteral("Headings:");
}

QString checkHeadingLine(const QString& heading, const QString& fields)
{
    return QStringLiteral("    %1 -> %2").arg(heading, fields.isEmpty() ? QStringLiteral("not imported") : fields);
}

QString checkNamedByIdLine()
{
    return QStringLiteral("Names: none in the file; each animal is named by its id");
}

QString checkRecordsLeftOutLine(const QString& word, qsizetype count)
{
    return QStringLiteral("Records left out (another number of %1 than the headings row): %2").arg(word).arg(count);
}

namespace {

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

QString checkDateOrderLine(const QString& field, DateOrder order, DateOrder localeOrder, bool chosen)
{
    QString name = field;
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

QString checkSexesLine(qsizetype males, qsizetype females, qsizetype unknown)
{
    return QStringLiteral("Sexes: %1 male, %2 female, %3 not recognised").arg(males).arg(females).arg(unknown);
}

QString checkNoSexColumnLine()
{
    return QStringLiteral("Sexes: no sex column (the import offers to infer them from parents)");
}

QString checkUnknownSexExample(const QString& row, const QString& word)
{
    return QStringLiteral("%1: \"%2\"").arg(row, word);
}

QString checkExampleLine(const QString& example)
{
    return QStringLiteral("    ") + example;
}

QString checkCountLine(CheckCount what, qsizetype count)
{
    const auto line = [count](const char* text) { return QString::fromUtf8(text).arg(count); };
    switch (what) {
    case CheckCount::Animals: return line("Animals: %1");
    case CheckCount::DobUnreadable: return line("Dates of birth that cannot be read: %1");
    case CheckCount::BoughtUnreadable: return line("Dates bought that cannot be read: %1");
    case CheckCount::Unnamed: return line("Records without a name: %1");
    case CheckCount::ParentsLinkedById: return line("Parents linked by id: %1");
    case CheckCount::DanglingIds: return line("Parent ids that are no animal's id (kept as names): %1");
    case CheckCount::SharedIds: return line("Parent ids of several animals (not linked): %1");
    case CheckCount::OwnParent: return line("Animals given as their own parent (not linked): %1");
    case CheckCount::UnknownParents: return line("Parents given as unknown (NA, 0, ...): %1");
    case CheckCount::LinkedExactly: return line("Parents linked exactly: %1");
    case CheckCount::BySubstring: return line("Parents linked by a part of a name: %1");
    case CheckCount::Unmatched: return line("Parents not linked: %1");
    case CheckCount::FatherFemale: return line("Fathers recorded female: %1");
    case CheckCount::MotherMale: return line("Mothers recorded male: %1");
    case CheckCount::SameParents: return line("Same animal as father and mother: %1");
    case CheckCount::ParentYounger: return line("Parents born after their offspring: %1");
    case CheckCount::Loops: return line("Loops (an animal among its own ancestors): %1");
    }
    return {};
}

QString checkIdOneLine(qsizetype timesAsNoParent)
{
    if (timesAsNoParent > 0)
        return QStringLiteral("Parent id 1: read as no parent, as no animal has the id 1 (%1 time(s))").arg(timesAsNoParent);
    return QStringLiteral("Parent id 1: links to the animal whose id is 1");
}

QString checkConclusion(bool cancelled, bool clean)
{
    if (cancelled) return QStringLiteral("The check was cancelled: it shows only what it found until then.");
    return clean ? QStringLiteral("A conversion would complete with nothing left out.")
                 : QStringLiteral("A conversion would leave something out or stop; see above.");
}

}  // namespace pedimora
