/*
 * Sorts how each parent was given into counters or, where an id could not be linked, a finding
 * with the animal's row, name, parent and id, and joins the separate finding lists into one.
 */
#include "csv/findings.h"

#include "stores/field_format.h"

namespace pedimora {

namespace {

Finding idFinding(FindingKind kind, const ParentOf& animal, QByteArrayView id)
{
    // The name is asked for only here, so a parent that raises no finding never calls
    // animal.name().
    return Finding{kind, animal.row,
                   {animal.name(), animal.father ? QStringLiteral("father") : QStringLiteral("mother"),
                    animal.storedApostrophes ? apostrophesShown(QString::fromUtf8(id)) : QString::fromUtf8(id)}};
}

}  // namespace

void noteParentGiven(ImportFindings& findings, ParentFrom from, QByteArrayView id, QByteArrayView name, bool idColumn,
                     const ParentOf& animal)
{
    switch (from) {
    case ParentFrom::Nothing:
        // With both cells empty the file said nothing of the parent, so nothing is counted.
        if (!id.isEmpty() || !name.isEmpty()) ++findings.unknownParents;
        break;
    case ParentFrom::NoParentOne: ++findings.idOneAsNoParent; break;
    case ParentFrom::Id:
        ++findings.linkedById;
        // Stays true once set: a later link by id "7" does not clear it.
        findings.idOneLinked = findings.idOneLinked || id == "1";
        break;
    case ParentFrom::DanglingId:
        findings.danglingIds.append(
            idFinding(idColumn ? FindingKind::IdNotInFile : FindingKind::IdWithoutIdColumn, animal, id));
        break;
    case ParentFrom::SharedId: findings.sharedIds.append(idFinding(FindingKind::IdShared, animal, id)); break;
    case ParentFrom::OwnId: findings.ownParent.append(idFinding(FindingKind::OwnParent, animal, id)); break;
    case ParentFrom::Name: break;
    }
}

QList<Finding> ImportFindings::all() const
{
    QList<Finding> every;
    // Pointers, so the lists are copied only by the append. The counters and dateOrders are not of
    // type Finding and stay out.
    for (const QList<Finding>* kind :
         {&misfits, &unreadableDates, &unreadableDatesBought, &bySubstring, &unmatched, &danglingIds, &sharedIds,
          &ownParent, &pedigree.fatherFemale, &pedigree.motherMale, &pedigree.sameParents, &pedigree.parentYounger,
          &pedigree.loops, &unnamed})
        every += *kind;
    return every;
}

}  // namespace pedimora
