/*
 * Turns a run's findings into words: one line for a finding, short summaries for message boxes,
 * and the full report as text or CSV. Summaries and the text report first cut the list into runs
 * of neighbouring findings of one group, then write either one sentence for the run or a heading
 * with a line for each finding. The values list of a finding is read by position, and what a
 * position means depends on the kind, so code that makes a finding and the case that words it here
 * must agree. Nothing is kept between calls; saveRunReport alone writes a file.
 */
#include "domain/finding_messages.h"

#include "domain/messages.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/sqlite_db.h"

#include <QDir>

#include <span>

namespace pedimora {

namespace {

// A run of findings within a list, worded without copying them out of it.
using Findings = std::span<const Finding>;

// Findings that the summaries list under one heading.
enum class Group {
    // Groups are compared for equality and switched on, never ordered, so their sequence here has
    // no effect on the output.
    LeftOut, NotWritten, TooLong, Dob, Bought, ByPart, Unmatched, Dangling, Shared, Own, FatherFemale, MotherMale, SameParents,
    Younger, Loop, Unnamed, CavRecords, CavDob, CustomNames, Lost, Missing, ValuesNotAsStored
};

// Several kinds may share a group, and then share a heading while findingLine still words each one
// differently. The two kinds of unlinked ids are one such case, and the four kinds of refused or
// unread CAV records another. A new kind needs a case here, in findingKindName and in findingLine.
Group groupOf(FindingKind kind)
{
    switch (kind) {
    case FindingKind::RecordLeftOut: return Group::LeftOut;
    case FindingKind::RowNotWritten: return Group::NotWritten;
    case FindingKind::RowTooLong: return Group::TooLong;
    case FindingKind::DobUnreadable: return Group::Dob;
    case FindingKind::BoughtUnreadable: return Group::Bought;
    case FindingKind::ParentByPart: return Group::ByPart;
    case FindingKind::ParentUnmatched: return Group::Unmatched;
    case FindingKind::IdNotInFile:
    case FindingKind::IdWithoutIdColumn: return Group::Dangling;
    case FindingKind::IdShared: return Group::Shared;
    case FindingKind::OwnParent: return Group::Own;
    case FindingKind::FatherFemale: return Group::FatherFemale;
    case FindingKind::MotherMale: return Group::MotherMale;
    case FindingKind::SameParents: return Group::SameParents;
    case FindingKind::ParentYounger: return Group::Younger;
    case FindingKind::Loop: return Group::Loop;
    case FindingKind::Unnamed: return Group::Unnamed;
    case FindingKind::CavRecordRefused:
    case FindingKind::CavRecordNotWritten:
    case FindingKind::TableRecordRefused:
    case FindingKind::TableUnreadable: return Group::CavRecords;
    case FindingKind::RecordsLost: return Group::Lost;
    case FindingKind::TableMissing: return Group::Missing;
    case FindingKind::CavDobDefaulted: return Group::CavDob;
    case FindingKind::CustomNameNotStored: return Group::CustomNames;
    case FindingKind::ValueNotAsStored: return Group::ValuesNotAsStored;
    }
    // Reached only by a value that is no enumerator, which is then grouped with the records left
    // out.
    return Group::LeftOut;
}

// The heading of a group of count findings, the first of them first ("%1"
// is the count).
QString groupHeading(const Finding& first, qsizetype count)
{
    // Made a string at once so that it can go into an arg() call together with other strings.
    const QString n = QString::number(count);
    switch (groupOf(first.kind)) {
    case Group::LeftOut: {
        // The separators' word (position 1) and the path of the error report (position 2) are
        // taken from the first finding for the whole group. value() gives an empty string for a
        // position that is not there, and the bracket about the report is then dropped.
        const QString report = first.values.value(2);
        return QStringLiteral("%1 record(s) of the file had a different number of %2 than the headings row and were "
                              "left out%3:")
            .arg(n, first.values.value(1),
                 report.isEmpty() ? QString()
                                  : QStringLiteral(" (they are listed in %1)").arg(QDir::toNativeSeparators(report)));
    }
    case Group::NotWritten:
        return QStringLiteral("%1 record(s) could not be written to the new database and were left out:").arg(n);
    case Group::Dob: return QStringLiteral("%1 date(s) of birth could not be read as dates and were left empty:").arg(n);
    case Group::Bought: return QStringLiteral("%1 date(s) bought could not be read as dates and were left empty:").arg(n);
    case Group::ByPart:
        return QStringLiteral("%1 parent name(s) matched no animal exactly and were linked to an animal whose name "
                              "contains them:").arg(n);
    case Group::Unmatched: return QStringLiteral("%1 parent name(s) matched no animal and were not linked:").arg(n);
    case Group::Dangling:
        return QStringLiteral("%1 parent id(s) are no animal's id in the file and were not linked; each was kept as the "
                              "parent's name where the file gave none:").arg(n);
    case Group::Shared: return QStringLiteral("%1 parent id(s) are the id of several animals and were not linked:").arg(n);
    case Group::Own: return QStringLiteral("%1 animal(s) were given as their own parent, which was not linked:").arg(n);
    case Group::FatherFemale: return QStringLiteral("%1 father(s) are recorded female:").arg(n);
    case Group::MotherMale: return QStringLiteral("%1 mother(s) are recorded male:").arg(n);
    case Group::SameParents: return QStringLiteral("%1 animal(s) have the same animal as father and mother:").arg(n);
    case Group::Younger: return QStringLiteral("%1 parent(s) were born after their offspring:").arg(n);
    case Group::Loop:
        return QStringLiteral("%1 animal(s) are among their own ancestors, a loop in the pedigree. Check the parents "
                              "of these animals:").arg(n);
    case Group::Unnamed: return QStringLiteral("%1 record(s) have no name and were imported without one:").arg(n);
    case Group::CavRecords:
        return QStringLiteral("%1 record(s) could not be written to the CAV database and were left out:").arg(n);
    case Group::CavDob:
        return QStringLiteral("%1 date(s) of birth could not be read as dates; those animals were stored with the date "
                              "of birth 1925-01-01, which stands for none:").arg(n);
    case Group::CustomNames: return QStringLiteral("%1 custom field name(s) could not be stored in the CAV database:").arg(n);
    case Group::Lost:
        // One finding stands for many records here, so the number comes from its first value and
        // not from count: a single finding with "120" reads "120 record(s)".
        return QStringLiteral("%1 record(s) could not be written to the CAV database: the connection to it was lost, "
                              "and nothing of this run was kept.").arg(first.values.value(0));
    case Group::ValuesNotAsStored: return QStringLiteral("%1 values could not be exported as stored:").arg(n);
    case Group::TooLong:
    // Both callers that write headings ask groupSentence first, so these two groups do not get as
    // far as the bare number returned below.
    case Group::Missing: break;  // a sentence naming them all (groupSentence)
    }
    return n;
}

// A group said in one sentence rather than a heading over lines; empty
// for the others.
QString groupSentence(Findings group)
{
    // The group must hold at least one finding, as front() of an empty span is undefined. inGroups
    // makes no empty groups.
    switch (groupOf(group.front().kind)) {
    case Group::Lost: return groupHeading(group.front(), qsizetype(group.size()));
    case Group::TooLong: {
        QStringList rows;
        // The sentence names every row, without the limit of five that the summaries put on
        // example lines, because no other line of the report repeats them.
        for (const Finding& f : group) rows << QString::number(f.row);
        // The limit comes from the constant of the database code, so the sentence follows when
        // that changes. The division is a whole-number one and drops any part of a megabyte.
        return QStringLiteral("Row(s) %1 of the file hold more than %2 MB, the most one record of an RSD database can "
                              "hold (so that it can be read back), and were left out.")
            .arg(rows.join(QStringLiteral(", ")))
            .arg(sql::kSourceLengthLimit / (1024 * 1024));
    }
    case Group::Missing: {
        QStringList tables;
        for (const Finding& f : group) tables << f.values.value(0);
        return QStringLiteral("These tables are not in the RSD database, so nothing was copied from them: %1.")
            .arg(tables.join(QStringLiteral(", ")));
    }
    default: return {};
    }
}

// "2019-04-02" for the number 20190402.
QString dateText(qint32 day)
{
    // Cuts the number by decimal places: 20190402 / 10000 is 2019, 20190402 / 100 % 100 is 4, and
    // 20190402 % 100 is 2. The widths pad with zeros to "2019-04-02". A day of 0 comes out as
    // "0000-00-00".
    return QStringLiteral("%1-%2-%3")
        .arg(day / 10000, 4, 10, QLatin1Char('0'))
        .arg(day / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(day % 100, 2, 10, QLatin1Char('0'));
}

// An animal of a pedigree finding's table (Finding::animals) as the
// findings name it.
QString tableLabel(const Finding& f, qint32 animal)
{
    // Pedigree findings hold indexes into a table of animals, not names. Without a table, or with
    // a negative index, the label is "row 0" and the table is not touched.
    if (!f.animals || animal < 0) return animalLabel(0, QString());
    return animalLabel(f.animals->row(animal), f.animals->name(animal));
}

qint32 tableBirth(const Finding& f, qint32 animal)
{
    // Guards the table in the same way as tableLabel, with 0 standing for no date.
    return f.animals && animal >= 0 ? f.animals->born(animal) : 0;
}

// The line of a pedigree finding, or empty for the other kinds.
QString pedigreeLine(const Finding& f)
{
    // The animal and its parent are both looked up in the finding's table, so f.row and f.values
    // play no part in these lines.
    const QString label = tableLabel(f, f.animal);
    switch (f.kind) {
    case FindingKind::FatherFemale:
        return QStringLiteral("%1: father %2 is recorded female").arg(label, tableLabel(f, f.parent));
    case FindingKind::MotherMale:
        return QStringLiteral("%1: mother %2 is recorded male").arg(label, tableLabel(f, f.parent));
    case FindingKind::SameParents:
        return QStringLiteral("%1: %2 is both father and mother").arg(label, tableLabel(f, f.parent));
    case FindingKind::ParentYounger:
        return QStringLiteral("%1, born %2: parent %3 born %4")
            .arg(label, dateText(tableBirth(f, f.animal)), tableLabel(f, f.parent), dateText(tableBirth(f, f.parent)));
    case FindingKind::Loop: return QStringLiteral("%1 is among its own ancestors").arg(label);
    default: return {};
    }
}

QString idLine(const Finding& f, const QString& what)
{
    // Positions are the animal's name, the word for which parent, and the id. With row 4 and the
    // values "Bella", "father" and "17", the line starts: row 4 (Bella): father id "17".
    return QStringLiteral("%1: %2 id \"%3\" %4")
        .arg(animalLabel(f.row, f.values.value(0)), f.values.value(1), f.values.value(2), what);
}

// The findings in runs of one group each.
QList<Findings> inGroups(const QList<Finding>& findings)
{
    // Only neighbours are joined: findings of groups A, A, B, A give three runs, so the maker of
    // the list must keep a group together for it to get a single heading. The spans point into the
    // list's own storage, which must neither change nor go away while they are in use.
    QList<Findings> groups;
    qsizetype from = 0;
    // Runs one step past the last finding, since a run is stored when the next one begins or the
    // list ends. With groups A, A, B, i = 2 stores the first two and i = 3 stores the last. An
    // empty list skips the loop and gives no runs.
    for (qsizetype i = 1; i <= findings.size(); ++i) {
        // The bounds test comes first, so that at() is not called with the index just past the
        // end.
        if (i < findings.size() && groupOf(findings.at(i).kind) == groupOf(findings.at(from).kind)) continue;
        groups.append(Findings(findings.constData() + from, size_t(i - from)));
        from = i;
    }
    return groups;
}

// The first lines of findings, then "and N more" for the rest.
QStringList examples(Findings findings, int shown)
{
    const qsizetype count = qsizetype(findings.size());
    QStringList lines;
    for (qsizetype i = 0; i < count && i < shown; ++i) lines << findingLine(findings[size_t(i)]);
    // With 7 findings and shown 5 this adds a line for the remaining 2; with 5 or fewer nothing is
    // added. When shown is 0, that line is the whole result.
    if (count > lines.size()) lines << andMoreText(count - lines.size());
    return lines;
}

// The CAV import's groups end their first lines with "... and N more.".
bool endsWithDots(Group group)
{
    return group == Group::CavRecords || group == Group::CavDob || group == Group::CustomNames;
}

// Records the new database refused, on one line: "row(s) 3, 7 and 2 more
// of the file."
QString notWrittenSentence(Findings rows)
{
    // Just row numbers are given, so up to five fit in one sentence. Rows 3, 7, 9, 12, 15, 20 and
    // 21 name the first five and count the other 2.
    const qsizetype count = qsizetype(rows.size());
    QStringList first;
    for (qsizetype i = 0; i < count && i < 5; ++i) first << QString::number(rows[size_t(i)].row);
    QString text = QStringLiteral("%1 record(s) could not be written to the new database and were left out: row(s) %2")
                       .arg(count)
                       .arg(first.join(QStringLiteral(", ")));
    if (count > first.size()) text += QLatin1Char(' ') + andMoreText(count - first.size());
    return text + QStringLiteral(" of the file.");
}

QString csvField(const QString& text)
{
    // The quoting helper appends UTF-8 bytes, so the field is turned back into a QString to be
    // joined with the others; runReportCsv encodes the finished text once more.
    QByteArray field;
    appendQuotedField(field, text);
    return QString::fromUtf8(field);
}

}  // namespace

QString animalLabel(qint64 row, const QString& name)
{
    // The row is filled in before the name. The other way round, a name containing "%1" would have
    // the row number put into it.
    return name.isEmpty() ? QStringLiteral("row %1").arg(row) : QStringLiteral("row %1 (%2)").arg(row).arg(name);
}

QString findingKindName(FindingKind kind)
{
    // These words do not identify a kind: "Date of birth not read", "Record refused" and "Record
    // not written" each stand for two kinds, one of them from a CAV import. A reader of the CSV
    // report has the detail column to tell them apart.
    switch (kind) {
    case FindingKind::RecordLeftOut: return QStringLiteral("Line left out");
    case FindingKind::RowNotWritten: return QStringLiteral("Record not written");
    case FindingKind::RowTooLong: return QStringLiteral("Record too long");
    case FindingKind::DobUnreadable: return QStringLiteral("Date of birth not read");
    case FindingKind::BoughtUnreadable: return QStringLiteral("Date bought not read");
    case FindingKind::ParentByPart: return QStringLiteral("Parent linked by part of a name");
    case FindingKind::ParentUnmatched: return QStringLiteral("Parent not found");
    case FindingKind::IdNotInFile: return QStringLiteral("Parent id not in the file");
    case FindingKind::IdWithoutIdColumn: return QStringLiteral("Parent id without an id column");
    case FindingKind::IdShared: return QStringLiteral("Parent id of several animals");
    case FindingKind::OwnParent: return QStringLiteral("Own parent");
    case FindingKind::FatherFemale: return QStringLiteral("Father recorded female");
    case FindingKind::MotherMale: return QStringLiteral("Mother recorded male");
    case FindingKind::SameParents: return QStringLiteral("Same father and mother");
    case FindingKind::ParentYounger: return QStringLiteral("Parent born after offspring");
    case FindingKind::Loop: return QStringLiteral("Loop in the pedigree");
    case FindingKind::Unnamed: return QStringLiteral("No name");
    case FindingKind::CavRecordRefused: return QStringLiteral("Record refused");
    case FindingKind::CavRecordNotWritten: return QStringLiteral("Record not written");
    case FindingKind::CavDobDefaulted: return QStringLiteral("Date of birth not read");
    case FindingKind::CustomNameNotStored: return QStringLiteral("Custom field name not stored");
    case FindingKind::TableRecordRefused: return QStringLiteral("Record refused");
    case FindingKind::TableUnreadable: return QStringLiteral("Table not read");
    case FindingKind::RecordsLost: return QStringLiteral("Records lost with the connection");
    case FindingKind::TableMissing: return QStringLiteral("Table not in the source");
    case FindingKind::ValueNotAsStored: return QStringLiteral("Value not as stored");
    }
    return {};
}

QString findingLine(const Finding& f)
{
    // Prepared for the kinds whose first value is the animal's name. Other kinds keep something
    // else there, such as a table name, and do not use this label. Positions are read with
    // value(), so a finding with too few values gives empty words instead of an access out of
    // range.
    const QString label = animalLabel(f.row, f.values.value(0));
    const QString v1 = f.values.value(1);
    switch (f.kind) {
    // The detail goes in last, so that percent signs in it are not read as markers.
    case FindingKind::RecordLeftOut: return QStringLiteral("row %1: %2").arg(f.row).arg(f.values.value(0));
    case FindingKind::RowNotWritten:
    case FindingKind::RowTooLong:
    // These show the row alone, even if the finding carries values.
    case FindingKind::Unnamed: return animalLabel(f.row, QString());
    case FindingKind::DobUnreadable:
    case FindingKind::BoughtUnreadable:
    case FindingKind::ParentUnmatched:
    case FindingKind::CavDobDefaulted: return QStringLiteral("%1: \"%2\"").arg(label, v1);
    case FindingKind::ParentByPart: return QStringLiteral("%1: \"%2\" linked to \"%3\"").arg(label, v1, f.values.value(2));
    case FindingKind::IdNotInFile: return idLine(f, QStringLiteral("is no animal's id in the file"));
    case FindingKind::IdWithoutIdColumn: return idLine(f, QStringLiteral("cannot be linked: the file has no id column"));
    case FindingKind::IdShared: return idLine(f, QStringLiteral("is the id of several animals"));
    case FindingKind::OwnParent: return idLine(f, QStringLiteral("is its own id"));
    case FindingKind::FatherFemale:
    case FindingKind::MotherMale:
    case FindingKind::SameParents:
    case FindingKind::ParentYounger:
    case FindingKind::Loop: return pedigreeLine(f);
    case FindingKind::CavRecordRefused: return QStringLiteral("%1: %2").arg(label, v1);
    case FindingKind::CavRecordNotWritten:
        // An empty second value means that the connection was lost; otherwise it is the database's
        // own reason and is added after the colon.
        return QStringLiteral("%1: not written, %2")
            .arg(label, v1.isEmpty() ? QStringLiteral("the connection to the database was lost")
                                     : QStringLiteral("the database did not save them: ") + v1);
    case FindingKind::CustomNameNotStored:
        // Positions are the number of the custom field, the name it should have had, and the
        // reason if there is one. Without a reason the colon is left out too.
        return f.values.value(2).isEmpty()
                   ? QStringLiteral("fldCustomName%1 (%2)").arg(f.values.value(0), v1)
                   : QStringLiteral("fldCustomName%1 (%2): %3").arg(f.values.value(0), v1, f.values.value(2));
    case FindingKind::TableRecordRefused: {
        QString record = QStringLiteral("%1 record %2").arg(f.values.value(0), v1);
        // The fourth value is optional and shown whenever it is present. Values "T", "12",
        // "reason" and "x" give "T record 12 (x): reason".
        if (f.values.size() > 3) record += QStringLiteral(" (%1)").arg(f.values.value(3));
        return record + QStringLiteral(": ") + f.values.value(2);
    }
    case FindingKind::TableUnreadable:
        return QStringLiteral("%1: the table could not be read: %2").arg(f.values.value(0), v1);
    // The 1 has no influence on the text, because the heading of this group takes its number from
    // the finding's first value.
    case FindingKind::RecordsLost: return groupHeading(f, 1);
    case FindingKind::TableMissing: return f.values.value(0);
    case FindingKind::ValueNotAsStored:
        // Rebuilds the value's issue from text: position 3 holds the enumerator as a number and
        // position 4 its detail. The numbering of odbc::Value::Issue must therefore be the same
        // where the finding is made. Text that is no number reads as 0.
        return valueIssueText(f.values.value(0), v1, f.values.value(2),
                              odbc::Value{QString(), odbc::Value::Issue(f.values.value(3).toInt()), f.values.value(4)});
    }
    return label;
}

QStringList findingExamples(const QList<Finding>& findings, int shown)
{
    // Takes the list as one run whatever the kinds in it, so the lines follow the list's order
    // without headings.
    return examples(Findings(findings.constData(), size_t(findings.size())), shown);
}

QStringList findingsSummary(const QList<Finding>& findings)
{
    // Each entry is the text of one message box. Groups of unwritten rows get a box of their own
    // at once, while the other groups collect in parts and share one box added at the end. Left
    // out, not written, date of birth thus gives two boxes: first the unwritten rows, then the
    // other two groups with a blank line between them. No findings give no boxes.
    QStringList boxes;
    QStringList parts;
    for (const Findings group : inGroups(findings)) {
        const Group g = groupOf(group.front().kind);
        if (g == Group::NotWritten) {
            boxes << notWrittenSentence(group);
            continue;
        }
        // Asked before any lines are made, since a group worded as a sentence needs neither
        // heading nor examples.
        if (const QString sentence = groupSentence(group); !sentence.isEmpty()) {
            parts << sentence;
            continue;
        }
        QStringList lines;
        // The same limit of five as for the other groups, with another ending: 8 findings show
        // five lines and then a sixth, with dots in front and a full stop, for the other 3.
        if (endsWithDots(g)) {
            for (size_t i = 0; i < group.size() && i < 5; ++i) lines << findingLine(group[i]);
            if (group.size() > 5)
                lines << QStringLiteral("... ") + andMoreText(qsizetype(group.size()) - 5) + QLatin1Char('.');
        } else {
            lines = examples(group, 5);
        }
        parts << groupHeading(group.front(), qsizetype(group.size())) + kEol + lines.join(kEol);
    }
    // Without this test, a run whose findings are all unwritten rows would end with an empty box.
    if (!parts.isEmpty()) boxes << parts.join(kEol + kEol);
    return boxes;
}

QString runOutcomeText(const ConversionResult& result, const QString& completion, const QString& failure)
{
    // Each text is used for one status: completion when the run completed, failure when it failed.
    // After a cancel both are ignored.
    switch (result.status) {
    case ConversionResult::Status::Completed: return completion;
    case ConversionResult::Status::Cancelled: return QStringLiteral("The conversion was cancelled.");
    case ConversionResult::Status::Failed: break;
    }
    // Avoids a sentence that ends in a colon with nothing after it.
    if (failure.isEmpty()) return QStringLiteral("The conversion stopped.");
    return QStringLiteral("The conversion stopped:") + kEol + failure;
}

QString runReportText(const RunReport& report)
{
    QStringList text;
    // An empty string put in the list becomes a blank line when the list is joined, which is how
    // the sections below are set apart.
    text << QStringLiteral("Pedimora File Converter report");
    if (!report.source.isEmpty()) text << QStringLiteral("Source: %1").arg(QDir::toNativeSeparators(report.source));
    if (!report.newFile.isEmpty()) text << QStringLiteral("New file: %1").arg(QDir::toNativeSeparators(report.newFile));
    text << report.status;
    // Notes count as well: a run without findings but with a note does not say that there is
    // nothing to report.
    if (report.findings.isEmpty() && report.notes.isEmpty()) text << QString() << QStringLiteral("Nothing to report.");
    for (const Findings group : inGroups(report.findings)) {
        if (const QString sentence = groupSentence(group); !sentence.isEmpty()) {
            text << QString() << sentence;
            continue;
        }
        // Unlike the summary, this lists every finding of the group without a limit. Unwritten
        // rows also get the usual heading and lines here, not their single sentence.
        text << QString() << groupHeading(group.front(), qsizetype(group.size()));
        for (const Finding& f : group) text << findingLine(f);
    }
    for (const QString& note : report.notes) text << QString() << note;
    return text.join(kEol) + kEol;
}

QByteArray runReportCsv(const RunReport& report)
{
    // One record for each finding in list order, without groups or headings, so that a spreadsheet
    // can sort and filter them. The column names must match the three fields written below.
    QStringList lines{QStringLiteral("kind,row,detail")};
    // A row of 0 or less means that the finding belongs to no row, and the field stays empty. The
    // kind and the detail are quoted because they may hold commas, quotes or line ends.
    for (const Finding& f : report.findings)
        lines << csvField(findingKindName(f.kind)) + QLatin1Char(',') + (f.row > 0 ? QString::number(f.row) : QString())
                     + QLatin1Char(',') + csvField(findingLine(f));
    // The two commas keep the row column in place and empty, so a note still has three fields.
    for (const QString& note : report.notes) lines << QStringLiteral("Note,,") + csvField(note);
    return (lines.join(kEol) + kEol).toUtf8();
}

StoreError saveRunReport(const QString& path, const RunReport& report)
{
    // The name chosen for the file decides the format: "report.CSV" is written as CSV, and any
    // other ending, or none, as plain text.
    const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    OutputFile file(path);
    // A default StoreError is the answer for success, so callers must test the result before they
    // word it with reportNotSavedText.
    if (file.writeWhole(csv ? runReportCsv(report) : runReportText(report).toUtf8())) return StoreError();
    StoreError error = file.error();
    // Set to the path that was asked for, because reportNotSavedText names the file from this
    // field.
    error.path = path;
    return error;
}

QString reportNotSavedText(const StoreError& error)
{
    return QStringLiteral("The report could not be saved as %1:%2%3")
        .arg(QDir::toNativeSeparators(error.path), kEol, error.detail);
}

QString errorReportQuestion(qsizetype count, const QString& word, const QString& path)
{
    // Marker %3 is the line end and is filled in at each place it stands, so "%3%3" leaves a blank
    // line between the path and the question. The count is made a string because this form of
    // arg() takes strings only.
    return QStringLiteral("%1 line(s) of the file have a different number of %2 than the headings row. They are "
                          "listed in this file, beside the file being converted:%3%4%3%3Stop here, or go on and "
                          "convert the file without these lines?")
        .arg(QString::number(count), word, kEol, QDir::toNativeSeparators(path));
}

AnswerWords answerWords(Question question)
{
    // "Stop" stands in the place where the other questions have "Yes". Swapping the two words of a
    // pair would make a button do the opposite of what it says.
    switch (question) {
    case Question::InvalidFile: return {QStringLiteral("Stop"), QStringLiteral("List all such lines")};
    case Question::ErrorReport: return {QStringLiteral("Stop"), QStringLiteral("Go on without these lines")};
    default: return {QStringLiteral("Yes"), QStringLiteral("No")};
    }
}

}  // namespace pedimora
