#pragma once
// What a CSV import found worth telling the person after "Operation
// completed", and what the check before converting shows: counts, each with
// its first few examples (only a few are kept, however large the file).

#include "domain/pedigree_check.h"
#include "stores/conversion_state.h"

#include <QString>

namespace pedimora {

// What the summaries count, naming the first five.
struct Examples : Tally {
    Examples() : Tally(5) {}
};

struct ImportFindings {
    qsizetype linesInError = 0;  // records with the wrong number of fields, imported as split
    Examples unreadableDates;    // dates of birth stored empty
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
    bool idOneIsAnimal = false;     // an animal bears the id "1", so "1" links to it
    PedigreeProblems pedigree;
    // What leaves the run's exit status at 1: something the file said was
    // not carried over as it stood, or a pedigree that cannot be (a loop).
    qsizetype faults() const { return linesInError + unreadableDates.count + pedigree.loops.count; }
};

// The lines after "Operation completed" (empty when there is nothing to say).
QString findingsSummary(const ImportFindings& findings, const QString& separatorWord);

}  // namespace pedimora
