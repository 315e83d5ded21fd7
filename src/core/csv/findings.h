#pragma once
// What a CSV import found worth telling the person after "Operation
// completed", and what the check before converting shows: every finding,
// kept as data and worded only when shown (domain/finding_messages).

#include "csv/headings.h"
#include "domain/parent_ids.h"
#include "domain/pedigree_check.h"
#include "stores/conversion_state.h"

#include <QList>
#include <QString>

#include <functional>

namespace pedimora {

// The order a date column was read in.
struct DateOrderUsed {
    ImportField field;
    DateOrder order;
    DateOrder localeOrder;
    bool chosen;  // the person named it
    QString heading;  // the column's heading in the file
};

struct ImportFindings {
    // Records with another number of fields than the heading line, left
    // out (FindingKind::RecordLeftOut).
    QList<Finding> misfits;
    QList<Finding> unreadableDates;    // dates of birth stored empty
    QList<Finding> unreadableDatesBought; // dates bought stored empty
    QList<DateOrderUsed> dateOrders; // per date column of the file
    QList<Finding> bySubstring;        // parent names linked to an animal whose name only contains them
    QList<Finding> unmatched;          // parent names that matched no animal
    QList<Finding> unnamed;            // records without a name, imported as they are
    qsizetype linkedExactly = 0; // parent names linked to an animal of that very name
    qsizetype linkedById = 0;    // parents linked by the file's ids
    QList<Finding> danglingIds;        // parent ids that no animal of the file bears: kept as names
    QList<Finding> sharedIds;          // parent ids that several animals bear: not linked
    QList<Finding> ownParent;          // animals given as their own parent: not linked
    qsizetype unknownParents = 0;   // parent cells that say the parent is unknown ("NA", "0", ...)
    qsizetype idOneAsNoParent = 0;  // parent ids "1" read as no parent
    bool idOneLinked = false;       // a parent id "1" linked to the animal that bears it
    PedigreeProblems pedigree;
    // Values the file gave that were not carried over as they stood (the
    // misfits are records left out, counted as such), and a pedigree that
    // cannot be (a loop).
    qsizetype faults() const { return unreadableDates.size() + unreadableDatesBought.size() + pedigree.loops.size(); }
    // Every finding, in the order the summary names them; from findings
    // about to go, moved rather than copied.
    QList<Finding> all() const&;
    QList<Finding> all() &&;
};

// The animal a parent is given for: its file row, its name (asked only for
// a finding), and which parent; storedApostrophes: its cells hold "$" for
// each apostrophe (the CAV import's), shown as apostrophes.
struct ParentOf {
    qint64 row;
    std::function<QString()> name;
    bool father;
    bool storedApostrophes = false;
};

// Counts how one parent of an animal was given (by an id that links, one
// that links to no animal, a text for "unknown", ...), keeping the ids that
// link to no animal as findings.
void noteParentGiven(ImportFindings& findings, ParentFrom from, QByteArrayView id, QByteArrayView name, bool idColumn,
                     const ParentOf& animal);

}  // namespace pedimora
