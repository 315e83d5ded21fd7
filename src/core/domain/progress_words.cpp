/*
 * Turns counts, table names and steps into the English texts a run shows while it works. Two
 * helpers carry much of the wording: countText formats the numbers and recordsWords names a
 * table's records. showStep and ReadingStop tie the texts to a Progress, which says when one is
 * due and whether the person has cancelled. Apart from ReadingStop, which counts its calls, each
 * text follows from its arguments alone, so the functions can be called in any order.
 */
#include "domain/progress_words.h"

#include <QLocale>

namespace pedimora {

QString countText(qint64 count)
{
    // The texts are English: so are their numbers, whatever the desktop's language.
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // QLocale groups digits by default for English, which puts the commas in: 568728 becomes
    // "568,728".
    return english.toString(count);
}

QString recordsWords(const QString& table)
{
    static const struct {
        const char* table;
        const char* words;
    } kWords[] = {
        {"tree", "animals"},       {"breeding", "matings"}, {"matings", "matings"},     {"soldstock", "sold stock"},
        {"weights", "weights"},    {"vaccinations", "vaccinations"}, {"contacts", "contacts"}, {"shows", "shows"},
        {"reminders", "reminders"}, {"expenditure", "expenses"}, {"settings", "settings"}, {"cavyuser", "settings"},
    };
    // The keys in kWords are lower case, so the name is lowered once before the search:
    // "soldStock" finds "soldstock". A table without an entry is no error: its lowered name stands
    // in for the words, so "Pens" gives "pens".
    const QString lower = table.toLower();
    for (const auto& w : kWords)
        if (lower == QLatin1String(w.table)) return QString::fromLatin1(w.words);
    return lower;
}

namespace {

QString stepWords(ProgressStep step, const QString& what)
{
    // Only LinkingAnimals and WritingRecords use what. With no default case a compiler can warn
    // when a new step lacks its words; such a step would get the empty text, and its progress
    // would begin with the colon.
    switch (step) {
    case ProgressStep::ReadingFile: return QStringLiteral("Reading the file");
    case ProgressStep::CheckingAnimals: return QStringLiteral("Checking the animals");
    case ProgressStep::FindingParents: return QStringLiteral("Finding the parents");
    case ProgressStep::LinkingFathers: return QStringLiteral("Linking fathers");
    case ProgressStep::LinkingMothers: return QStringLiteral("Linking mothers");
    case ProgressStep::LinkingAnimals: return QStringLiteral("Linking the animals of ") + recordsWords(what);
    case ProgressStep::FindingSexes: return QStringLiteral("Finding sexes from offspring");
    case ProgressStep::ReadingNames: return QStringLiteral("Reading the names of the animals");
    case ProgressStep::ReadingAnimals: return QStringLiteral("Reading the animals");
    case ProgressStep::WritingAnimals: return QStringLiteral("Writing animals");
    case ProgressStep::WritingRecords: return QStringLiteral("Writing ") + recordsWords(what);
    case ProgressStep::LinkingInDatabase: return QStringLiteral("Linking parents in the database");
    case ProgressStep::Saving: return QStringLiteral("Saving");
    }
    return {};
}

}  // namespace

QString stepProgressText(ProgressStep step, qint64 done, qint64 total, const QString& what)
{
    // A negative done is shown as 0. A total of 0 still counts as known and gives " of 0"; only a
    // negative one drops that part.
    QString text = stepWords(step, what) + QStringLiteral(": ") + countText(qMax<qint64>(0, done));
    if (total >= 0) text += QStringLiteral(" of ") + countText(total);
    return text;
}

void showStep(Progress& progress, qint64 done, const QString& what)
{
    // due() is asked first, so that a call between two texts costs no formatting.
    if (progress.due()) progress.show(stepProgressText(progress.step(), done, progress.total(), what), done);
}

// Scales the rows read by the share of the bytes read: 2,000 rows in 1 MB of a 10 MB file make
// about 20,000. The product rows * size is formed before the division and has to fit a qint64.
// Once all bytes are read the text falls back to the plain count, which is then exact.
QString fileReadingText(qint64 rows, qint64 bytesRead, qint64 size)
{
    // The first rows say little about the rest (the heading line, a block
    // read ahead): no estimate before a hundred rows and a hundredth of the file.
    if (rows < 100 || bytesRead <= 0 || size <= 0 || bytesRead >= size || bytesRead < size / 100)
        return QStringLiteral("Reading the file: %1 %2")
            .arg(countText(rows), rows == 1 ? QStringLiteral("record") : QStringLiteral("records"));
    // Rounded, so that the estimate does not flicker with every update.
    const qint64 about = rows * size / bytesRead;
    // The unit grows with the estimate: 987,654 rounds to 990,000 and 1,234 to 1,200, while below
    // 1,000 nothing is rounded. Rounding down can fall under the rows already read: 1,040 rows
    // with an estimate of 1,044 would give 1,000, so qMax shows 1,040 instead.
    const qint64 unit = about >= 100000 ? 10000 : about >= 10000 ? 1000 : about >= 1000 ? 100 : 1;
    return QStringLiteral("Reading the file: %1 of about %2 records")
        .arg(countText(rows), countText(qMax(rows, (about + unit / 2) / unit * unit)));
}

QString readingTableText(const QString& table)
{
    return QStringLiteral("Reading %1 from the CAV database").arg(recordsWords(table));
}

QString closingReadingText(const QString& table)
{
    return QStringLiteral("Finishing the reading of %1").arg(recordsWords(table));
}

QString savingTableText(const QString& table)
{
    return QStringLiteral("Saving %1 in the new file").arg(recordsWords(table));
}

namespace {
// Whom a table's id column names: fathers, mothers, or animals.
QString linkedWords(const QString& table, const QString& idColumn)
{
    // The column decides before the table does, in any letter case; the table's words appear only
    // when the column is neither parent's.
    const QString id = idColumn.toLower();
    if (id == QLatin1String("fatherid")) return QStringLiteral("fathers");
    if (id == QLatin1String("motherid")) return QStringLiteral("mothers");
    return QStringLiteral("the animals of ") + recordsWords(table);
}
}  // namespace

QString searchingNamesText(const QString& table, const QString& idColumn)
{
    return QStringLiteral("Searching the names of ") + linkedWords(table, idColumn);
}

QString savingLinksText(const QString& table, const QString& idColumn)
{
    return QStringLiteral("Saving the links to ") + linkedWords(table, idColumn);
}

bool ReadingStop::operator()()
{
    // Tested before the count goes up, so the first, 51st and 101st calls offer the texts for 0,
    // 50 and 100. Cancel is asked on every call, not just these, and the latest answer is kept for
    // cancelled().
    if (read_ % 50 == 0) showStep(progress_, read_);
    ++read_;
    return cancelled_ = progress_.cancelled();
}

QString errorsFoundText(qsizetype count)
{
    return QStringLiteral("Found %1 errors.").arg(count);
}

QString readingWorkbookText()
{
    return QStringLiteral("Reading the workbook");
}

QString readingCavAnimalsText()
{
    return QStringLiteral("Reading the animals of the CAV database");
}

namespace {

SavingWords savingWords(const QString& saving)
{
    return {saving, QStringLiteral("Too late to cancel: ") + saving};
}

}  // namespace

SavingWords savingFileWords()
{
    return savingWords(QStringLiteral("Saving the file"));
}

SavingWords savingCavRecordsWords()
{
    return savingWords(QStringLiteral("Saving the records in the CAV database"));
}

}  // namespace pedimora
