/*
 * Sorts how a parent was given into counters or lists of findings, and flattens the lists into one
 * for the summary. Parents linked by id or unknown are only counted; ids left unlinked become
 * findings. Counting and moving walk the same table of lists, so the space reserved fits what is
 * appended.
 */
#include "csv/findings.h"

#include "stores/field_format.h"

namespace pedimora {

namespace {

Finding idFinding(FindingKind kind, const ParentOf& animal, QByteArrayView id)
{
    // The name callback runs only here, so parents that give no finding never pay for it.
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
        // Two empty cells also arrive as Nothing; only a text meaning unknown, such as "NA", is
        // counted.
        if (!id.isEmpty() || !name.isEmpty()) ++findings.unknownParents;
        break;
    case ParentFrom::NoParentOne: ++findings.idOneAsNoParent; break;
    case ParentFrom::Id:
        ++findings.linkedById;
        // Once set it stays set, whatever ids follow.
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

namespace {

// Each kind's list in the order the summary names them.
template <typename Findings, typename Use>
void eachKind(Findings& f, Use&& use)
{
    // A list missing here would be absent from the result of all().
    for (auto* kind : {&f.misfits, &f.unreadableDates, &f.unreadableDatesBought, &f.bySubstring, &f.unmatched,
                       &f.danglingIds, &f.sharedIds, &f.ownParent, &f.pedigree.fatherFemale, &f.pedigree.motherMale,
                       &f.pedigree.sameParents, &f.pedigree.parentYounger, &f.pedigree.loops, &f.unnamed})
        use(*kind);
}

}  // namespace

QList<Finding> ImportFindings::all() const&
{
    // The copy's lists share their findings with these: moving them on
    // copies the findings and leaves these as they are.
    return ImportFindings(*this).all();
}

QList<Finding> ImportFindings::all() &&
{
    qsizetype count = 0;
    eachKind(*this, [&](const QList<Finding>& kind) { count += kind.size(); });
    QList<Finding> every;
    every.reserve(count);
    eachKind(*this, [&](QList<Finding>& kind) {
        every += std::move(kind);
        // Moving may leave hollow findings behind, so the list is replaced by an empty one.
        kind = QList<Finding>();
    });
    return every;
}

}  // namespace pedimora
