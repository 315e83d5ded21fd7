#pragma once
// What a CSV import found worth telling the person after "Operation
// completed", and what the check before converting shows: counts, each with
// its first few examples (only a few are kept, however large the file).

#include "stores/conversion_state.h"

#include <QString>
#include <QStringList>

namespace pedimora {

// What the summaries count, naming the first five.
struct Examples : Tally {
    Examples() : Tally(5) {}
};

struct ImportFindings {
    // Records with another number of fields than the heading line, left
    // out: "row N: TEXT" each.
    QStringList misfits;
    Examples unreadableDates;    // dates of birth stored empty
    Examples bySubstring;        // parent names linked to an animal whose name only contains them
    Examples unmatched;          // parent names that matched no animal
    Examples unnamed;            // records without a name, imported as they are
    qsizetype linkedExactly = 0; // parent names linked to an animal of that very name
    // Values the file gave that were not carried over as they stood (the
    // misfits are records left out, counted as such).
    qsizetype faults() const { return unreadableDates.count; }
};

// The lines after "Operation completed" (empty when there is nothing to say).
QString findingsSummary(const ImportFindings& findings, const QString& separatorWord);

}  // namespace pedimora
