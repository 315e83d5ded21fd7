#pragma once
// What the progress window and the terminal say during a run, in the
// person's words: "Linking fathers: 568,728 of 990,000". The steps and
// their shares of the run are in run/run_progress.h.

#include "run/progress.h"
#include "run/waiting.h"

#include <QString>

namespace pedimora {

// A count with thousands separators: 568728 -> "568,728".
QString countText(qint64 count);

// A table's records in the person's words: "tree" -> "animals",
// "breeding" -> "matings", "soldStock" -> "sold stock"; any letter case.
QString recordsWords(const QString& table);

// "<step>: <done> of <total>", e.g. "Writing animals: 12,000 of 990,000"
// (without " of" when total < 0). what names the records of a step that
// takes several tables (WritingRecords, LinkingAnimals): recordsWords.
QString stepProgressText(ProgressStep step, qint64 done, qint64 total, const QString& what = QString());

// Shows progress's step at done (stepProgressText), when a text is due.
void showStep(Progress& progress, qint64 done, const QString& what = QString());

// "Reading the file: 120,000 of about 990,000 records": rows read so far,
// and the rows the whole file holds at this rate (bytes read of size);
// "Reading the file: 40 records" while it is too early to tell.
QString fileReadingText(qint64 rows, qint64 bytesRead, qint64 size);

// The texts of the waits for one long call.
QString readingTableText(const QString& table);    // "Reading matings from the CAV database"
QString closingReadingText(const QString& table);  // "Finishing the reading of matings"
QString savingTableText(const QString& table);     // "Saving matings in the new file"
QString searchingNamesText(const QString& table, const QString& idColumn);  // "Searching the names of fathers"
QString savingLinksText(const QString& table, const QString& idColumn);     // "Saving the links to fathers"
QString readingWorkbookText();                       // "Reading the workbook"
QString readingCavAnimalsText();                     // "Reading the animals of the CAV database"
// The words of the last steps (saveBeside): "Saving the file", "Saving the
// records in the CAV database", and each "Too late to cancel: ...".
SavingWords savingFileWords();
SavingWords savingCavRecordsWords();
// While the records in error are listed: "Found 3 errors."
QString errorsFoundText(qsizetype count);

// The stop function of a read of progress's step, asked after every row:
// shows the step's text every fiftieth row when one is due and answers
// Cancel. Pass it as std::ref(stop), so that cancelled() sees the calls.
class ReadingStop {
public:
    explicit ReadingStop(Progress& progress) : progress_(progress) {}
    bool operator()();
    bool cancelled() const { return cancelled_; }

private:
    Progress& progress_;
    qint64 read_ = 0;
    bool cancelled_ = false;
};

}  // namespace pedimora
