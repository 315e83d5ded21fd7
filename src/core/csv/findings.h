#pragma once
// What a CSV import found worth telling the person after "Operation
// completed", and what the check before converting shows: counts, each with
// its first few examples (only a few are kept, however large the file).

#include "csv/headings.h"
#include "stores/conversion_state.h"

#include <QList>

#include <QString>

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
};

struct ImportFindings {
    qsizetype linesInError = 0;  // records with the wrong number of fields, imported as split
    Examples unreadableDates;    // dates of birth stored empty
    Examples unreadableDatesBought; // dates bought stored empty
    QList<DateOrderUsed> dateOrders; // per date column of the file
    Examples bySubstring;        // parent names linked to an animal whose name only contains them
    Examples unmatched;          // parent names that matched no animal
    Examples unnamed;            // records without a name, imported as they are
    qsizetype linkedExactly = 0; // parent names linked to an animal of that very name
    // What leaves the run's exit status at 1: something the file said was not carried over as it stood.
    qsizetype faults() const { return linesInError + unreadableDates.count + unreadableDatesBought.count; }
};

// The lines after "Operation completed" (empty when there is nothing to say).
QString findingsSummary(const ImportFindings& findings, const QString& separatorWord);

}  // namespace pedimora
