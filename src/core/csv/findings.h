#pragma once
// What a CSV import found worth telling the person after "Operation
// completed", and what the check before converting shows: counts, each with
// its first few examples (only a few are kept, however large the file).

#include "csv/headings.h"
#include "domain/parent_ids.h"
#include "domain/pedigree_check.h"
#include "stores/conversion_state.h"

#include <QList>

#include <QString>

#include <functional>
#include <QStringList>

namespace pedimora {

// What the summaries count, naming the first five.
struct Examples : Tally {
    Examples() : Tally(5) {}
};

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
    // out: "row N: TEXT" each.
    QStringList misfits;
    Examples unreadableDates;    // dates of birth stored empty
    Examples unreadableDatesBought; // dates bought stored empty
    QList<DateOrderUsed> dateOrders; // per date column of the file
    Examples bySubstring;        // parent names linked to an animal whose name only contains them
    Examples unmatched;          // parent names that matched no animal
    Examples unnamed;            // records without a name, imported as they are
    qsizetype linkedExactly = 0; // parent names linked to an animal of that very name
    qsizetype linkedById = 0;    // parents linked by the file's ids
    Examples danglingIds;        // parent ids that no animal of the file bears: kept as names
    Examples sharedIds;          // parent ids that several animals bear: not linked
    Examples ownParent;          // animals given as their own parent: not linked
    qsizetype unknownParents = 0;   // parent cells that say the parent is unknown ("NA", "0", ...)
    qsizetype idOneAsNoParent = 0;  // parent ids "1" read as no parent
    bool idOneLinked = false;       // a parent id "1" linked to the animal that bears it
    PedigreeProblems pedigree;
    // Values the file gave that were not carried over as they stood (the
    // misfits are records left out, counted as such), and a pedigree that
    // cannot be (a loop).
    qsizetype faults() const { return unreadableDates.count + unreadableDatesBought.count + pedigree.loops.count; }
};

// Counts how one parent of an animal was given (by an id that links, one
// that links to no animal, a text for "unknown", ...). example(what) words
// a parent id that links to no animal ("row 3 (C): father id "2" " + what);
// it is asked only while examples are kept.
void noteParentGiven(ImportFindings& findings, ParentFrom from, QByteArrayView id, QByteArrayView name, bool idColumn,
                     const std::function<QString(const QString& what)>& example);

// The lines after "Operation completed" (empty when there is nothing to say).
QString findingsSummary(const ImportFindings& findings, const QString& separatorWord);

}  // namespace pedimora
