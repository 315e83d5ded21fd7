#include "csv/findings.h"

#include "domain/messages.h"
#include "stores/field_format.h"

namespace pedimora {

namespace {

QString listed(const Examples& examples)
{
    return tallyLines(examples).join(kEol);
}

}  // namespace

void noteParentGiven(ImportFindings& findings, ParentFrom from, QByteArrayView id, QByteArrayView name, bool idColumn,
                     const std::function<QString(const QString& what)>& example)
{
    switch (from) {
    case ParentFrom::Nothing:
        if (!id.isEmpty() || !name.isEmpty()) ++findings.unknownParents;
        break;
    case ParentFrom::NoParentOne: ++findings.idOneAsNoParent; break;
    case ParentFrom::Id:
        ++findings.linkedById;
        findings.idOneLinked = findings.idOneLinked || id == "1";
        break;
    case ParentFrom::DanglingId:
        findings.danglingIds.noteMade([&] {
            return example(idColumn ? QStringLiteral("is no animal's id in the file")
                                    : QStringLiteral("cannot be linked: the file has no id column"));
        });
        break;
    case ParentFrom::SharedId: findings.sharedIds.noteMade([&] { return example(QStringLiteral("is the id of several animals")); }); break;
    case ParentFrom::OwnId: findings.ownParent.noteMade([&] { return example(QStringLiteral("is its own id")); }); break;
    case ParentFrom::Name: break;
    }
}

QString findingsSummary(const ImportFindings& findings, const QString& separatorWord)
{
    QStringList parts;
    if (!findings.misfits.isEmpty()) {
        Examples misfits;
        misfits.noteAll(findings.misfits);
        parts << QStringLiteral("%1 record(s) of the file had a different number of %2 than the headings row and "
                                "were left out (see Converter Errors.txt on your Desktop):")
                         .arg(findings.misfits.size())
                         .arg(separatorWord) +
                     kEol + listed(misfits);
    }
    if (findings.unreadableDates.count > 0)
        parts << QStringLiteral("%1 date(s) of birth could not be read as dates and were left empty:")
                         .arg(findings.unreadableDates.count) +
                     kEol + listed(findings.unreadableDates);
    if (findings.unreadableDatesBought.count > 0)
        parts << QStringLiteral("%1 date(s) bought could not be read as dates and were left empty:")
                         .arg(findings.unreadableDatesBought.count) +
                     kEol + listed(findings.unreadableDatesBought);
    if (findings.bySubstring.count > 0)
        parts << QStringLiteral("%1 parent name(s) matched no animal exactly and were linked to an animal whose name "
                                "contains them:")
                         .arg(findings.bySubstring.count) +
                     kEol + listed(findings.bySubstring);
    if (findings.unmatched.count > 0)
        parts << QStringLiteral("%1 parent name(s) matched no animal and were not linked:").arg(findings.unmatched.count) +
                     kEol + listed(findings.unmatched);
    auto listIf = [&](const Tally& tally, const QString& text) {
        if (tally.count > 0) parts << text.arg(tally.count) + kEol + tallyLines(tally).join(kEol);
    };
    listIf(findings.danglingIds, QStringLiteral("%1 parent id(s) are no animal's id in the file and were not linked; "
                                                "each was kept as the parent's name where the file gave none:"));
    listIf(findings.sharedIds, QStringLiteral("%1 parent id(s) are the id of several animals and were not linked:"));
    listIf(findings.ownParent, QStringLiteral("%1 animal(s) were given as their own parent, which was not linked:"));
    const PedigreeProblems& problems = findings.pedigree;
    listIf(problems.fatherFemale, QStringLiteral("%1 father(s) are recorded female:"));
    listIf(problems.motherMale, QStringLiteral("%1 mother(s) are recorded male:"));
    listIf(problems.sameParents, QStringLiteral("%1 animal(s) have the same animal as father and mother:"));
    listIf(problems.parentYounger, QStringLiteral("%1 parent(s) were born after their offspring:"));
    listIf(problems.loops, QStringLiteral("%1 animal(s) are among their own ancestors, a loop in the pedigree. "
                                          "Check the parents of these animals:"));
    if (findings.unnamed.count > 0)
        parts << QStringLiteral("%1 record(s) have no name and were imported without one:").arg(findings.unnamed.count) +
                     kEol + listed(findings.unnamed);
    return parts.join(kEol + kEol);
}

}  // namespace pedimora
