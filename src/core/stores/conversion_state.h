#pragma once
// What a conversion is asked to do, what it hands back, and the little the
// front end and a run share so that Cancel can finish a run cut short. A
// run owns its connections; nothing here holds one, so two conversions can
// run side by side in one process.

#include "stores/app_settings.h"
#include "stores/store_error.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QSharedData>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace pedimora {

class OutputFile;

// The order of a date column's day, month and year: read from the column's
// own values, or as the person says.
enum class DateOrder { FromValues, DayMonthYear, MonthDayYear, YearMonthDay };

// How the person asked a CSV source to be read where the file alone does
// not say it.
struct CsvChoices {
    // The order of every date column that dateOrderOfHeading does not name.
    DateOrder dateOrder = DateOrder::FromValues;
    // A date column's heading, compared as headings are (headingKey), and
    // its order; a later pair for the same heading wins.
    QList<std::pair<QString, DateOrder>> dateOrderOfHeading;
    // A heading as the file writes it, and the field its column fills, as
    // the check names fields ("father id", "custom field 3"), or "" for a
    // column not to import.
    QList<std::pair<QString, QString>> fieldOfHeading;
    // What the source is: "csv", or a workbook ("xlsx", "ods", "xls");
    // empty: as its extension says.
    QString sourceKind;
    // The workbook sheet to read; empty: the first sheet that has data.
    QString sheet;
    // The separator of a CSV file (',', ';', '\t' or '|'); '\0': as its
    // heading line shows.
    char separator = '\0';
    // The encoding of a CSV file, as csvEncodingNames lists them; empty: as
    // its bytes show.
    QString encoding;

};

// Filled by the front end; the dispatch completes the destination's name.
struct ConversionRequest {
    QString sourcePath;
    QString destinationPath;
    AppSettings settings;
    // Dates are read in this locale's order; QLocale::system() unless a test
    // sets another.
    QLocale locale = QLocale::system();
    CsvChoices csv;
    // The destination is the person's own CAV database (filled, never made
    // by the converter): Cancel must never offer to delete it.
    bool destinationIsOwnDatabase = false;
};

// What Cancel needs after the run: the new file while it is built under
// its temporary name, which the cancel procedure discards or, when the
// person keeps the incomplete file, renames onto the destination.
struct ConversionState {
    std::shared_ptr<OutputFile> output;
};

// Things of one kind: how many, and the first of them (only a few are
// kept, however many there are).
struct Tally {
    explicit Tally(int kept = 100) : kept(kept) {}

    int kept;
    qsizetype count = 0;
    QStringList examples;

    void note(const QString& example)
    {
        if (examples.size() < kept) examples << example;
        ++count;
    }
    void noteAll(const QStringList& all)
    {
        for (const QString& example : all) note(example);
    }
    // The same where making the example costs: made only while it is kept.
    template <typename Make>
    void noteMade(Make&& make)
    {
        if (examples.size() < kept) examples << make();
        ++count;
    }
};

// One thing a run found worth telling the person, kept as data: what kind
// of thing, the file row it is about (0 when none) and the values the words
// for it need. It is worded only when shown or saved (domain/finding_messages).
enum class FindingKind : quint8 {
    RecordLeftOut,      // a record with another field count; values: its text, the separators' word, the report
    RowNotWritten,      // a record the new database refused
    RowTooLong,         // one of those: longer than a record of the database may be (so that it can be read back)
    DobUnreadable,      // values: the animal's name, the date as written (stored empty)
    BoughtUnreadable,   // values: the animal's name, the date as written (stored empty)
    ParentByPart,       // values: the name, the parent's name as written, the animal it was linked to
    ParentUnmatched,    // values: the name, the parent's name as written
    IdNotInFile,        // values: the name, "father" or "mother", the id
    IdWithoutIdColumn,  // values: the name, "father" or "mother", the id
    IdShared,           // values: the name, "father" or "mother", the id
    OwnParent,          // values: the name, "father" or "mother", the id
    FatherFemale,       // animal, parent (by Finding::animals, as the next four)
    MotherMale,         // animal, parent
    SameParents,        // animal, parent
    ParentYounger,      // animal and its birth, parent and its birth
    Loop,               // animal
    Unnamed,            // a record without a name
    CavRecordRefused,   // values: the name, the driver's reason
    CavRecordNotWritten, // values: the name, the driver's reason (empty: the connection was lost)
    CavDobDefaulted,    // values: the name, the date as written (stored as the default date)
    CustomNameNotStored, // values: the custom field's number, its name, the driver's reason when it gave one
    TableRecordRefused, // values: the table, the record's id, the driver's reason, and for the tree its name
    TableUnreadable,    // values: the table, the engine's reason
    RecordsLost,        // values: how many records the lost connection took with it
    TableMissing,       // values: a table the source does not have
    ValueNotAsStored,   // values: the table, the record's id, the column, the issue (odbc::Value::Issue), what the driver gave
};

// The animals that a pedigree check's findings name, each kept once for all
// of them as numbers and its name in UTF-8: a herd with random dates has a
// finding for most of its animals, and a list of texts per finding cost
// more than the import itself.
class FindingAnimals : public QSharedData {
public:
    // The animal's number in the table; appendName(QByteArray&) appends its
    // name in UTF-8.
    template <typename AppendName>
    qint32 add(qint64 row, qint32 born, AppendName&& appendName)
    {
        scratch_.resize(0);  // keeps its room, unlike clear()
        appendName(scratch_);
        // Names go into blocks that never grow, so that no block is copied
        // while the table fills.
        const qsizetype length = scratch_.size();
        if (names_.empty() || names_.back().capacity() - names_.back().size() < length) {
            names_.emplace_back();
            names_.back().reserve(qMax(kBlock, length));
        }
        QByteArray& block = names_.back();
        entries_.push_back(Entry{row, born, quint32(length), quint32(names_.size() - 1), quint32(block.size())});
        block.append(scratch_);
        return qint32(entries_.size() - 1);
    }
    qint64 row(qint32 animal) const { return entries_.at(size_t(animal)).row; }
    // As birthDayNumber gives it (20190402).
    qint32 born(qint32 animal) const { return entries_.at(size_t(animal)).born; }
    QString name(qint32 animal) const
    {
        const Entry& e = entries_.at(size_t(animal));
        // A name may begin with byte order marks, kept as the file has them.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
        return utf8(QByteArrayView(names_.at(e.block)).sliced(e.at, e.length));
    }

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    struct Entry {
        qint64 row;
        qint32 born;
        quint32 length;  // of its name, in names_[block] from at
        quint32 block;
        quint32 at;
    };
    // In small blocks, as the names: a herd's freed memory takes them.
    std::deque<Entry> entries_;
    std::vector<QByteArray> names_;
    QByteArray scratch_;
};

struct Finding {
    Finding() = default;
    Finding(FindingKind kind, qint64 row = 0, QStringList values = {})
        : kind(kind), row(row), values(std::move(values))
    {
    }
    Finding(FindingKind kind, qint64 row, qint32 animal, qint32 parent,
            QExplicitlySharedDataPointer<const FindingAnimals> animals)
        : kind(kind), row(row), animal(animal), parent(parent), animals(std::move(animals))
    {
    }

    FindingKind kind = FindingKind::RecordLeftOut;
    qint64 row = 0;
    QStringList values;
    // The pedigree findings (FatherFemale to Loop) keep no values: the
    // animal they are about and the parent they name (-1: none) are numbers
    // in a table all of one check share.
    qint32 animal = -1;
    qint32 parent = -1;
    QExplicitlySharedDataPointer<const FindingAnimals> animals;
};

}  // namespace pedimora
// Its members all move by their bytes: a growing list of findings moves them so.
Q_DECLARE_TYPEINFO(pedimora::Finding, Q_RELOCATABLE_TYPE);
namespace pedimora {

// Why a run stopped short, as data: domain/messages (failureNotice) words
// it and the dispatch shows it once.
struct ConversionFailure {
    enum class Kind {
        None,               // nothing to say, or already said to the person
        Unanswered,         // a question nobody could answer (the front end said why)
        OverwriteDeclined,  // the person chose not to replace a file converted before
        ReplacesSource,     // the CSV import's new file would be the CSV file itself
        SourceNotPlainFile, // path: the source, a folder, a pipe or a device
        DestinationIsSource, // path: the new file; values: the source, which is the same file
        NewRsdNotMade,      // error: RsdDatabase::createBeside; path: the destination
        RsdNotOpened,       // error: RsdDatabase::openForReading
        NotRsd,             // the RSD database has no table "tree"
        TreeWithoutNames,   // its table "tree" has no column "name"; values: the columns it has, ", " between
        CavNotOpened,       // error: CavDatabase::openForReading
        CavNotFilled,       // error: CavDatabase::openForFilling
        WriteFailed,        // path: the new file; error: the output's failure, or values: the cause
        CsvUnreadable,      // path: the CSV file; values: the system's reason
        CsvEmpty,           // path: the CSV file
        TooManyFields,      // values: the file row, its field count
        FieldCountsDiffer,  // the person chose to stop at the first record in error; values: the separator
        ErrorReportNotWritten, // path: the report; values: the cause
        NoNameColumn,       // the CSV heading line names no name or id column; values: the headings, ", " between
        NothingToImport,    // no animals below the CSV heading line
        AnimalsUnreadable,  // the tree cannot be selected; values: the driver's text, if any
        ReadingStopped,     // values: the records read, the engine's or driver's text
        TableCopyFailed,    // values: the CAV table, the driver's text; path: the new file
        RelinkFailed,       // values: the table, its id column, the engine's text; path: the new file
        VersionNotWritten,  // path: the new file
        RsdReadStopped,     // nothing written to the CAV database; path: it; values: the table, the records read, its records, the engine's text
        CavNotSaved,        // error: the driver's; path: the CAV database
        PedigreeStepsFailed, // naming parents and inferring sexes in a CAV database; path: the database
        // The driver ended the run's transaction in the CAV database by itself (path); error: the failed
        // write's; values: the record it wrote (empty: the commit), rows of the run removed again, rows of
        // the run still there (-1: not known).
        CavFillEnded,
        // A value the ODBC driver could not hand over; error: the driver's; values: the table, the
        // record's id, the column.
        ValueUnreadable,
        // A step of reading the animals' names from an RSD database failed; error: the engine's.
        NamesUnreadable,
        // A custom field's name could not be stored in the new RSD database (path); error: the engine's;
        // values: the heading (empty: their commit).
        CustomNameNotStored,
        // A workbook source (path: the workbook; values: the sheet, when one is meant, then the rest):
        WorkbookProtected,  // encrypted with a password to open
        WorkbookDamaged,    // values: "", the library's reason
        WorkbookWithoutData, // no sheet has any cell with text
        SheetNotFound,      // values: the sheet named, the sheets there are
        SheetEmpty,         // values: the sheet
        SheetTooWide,       // values: the sheet, its columns, the most a record may have
        SheetWithoutNameHeading, // values: the sheet
    };

    Kind kind = Kind::None;
    StoreError error;
    QString path;
    QStringList values;

    bool isSet() const { return kind != Kind::None; }
};

// How a run ended and what it could not carry over. The command line turns
// it into its exit status.
struct ConversionResult {
    enum class Status { Completed, Failed, Cancelled };
    Status status = Status::Failed;
    // The file the run made or filled (set by the dispatch when the run
    // completed, or when the person kept an incomplete file); empty otherwise.
    QString newFile;
    // Records the destination did not take.
    Tally recordsLeftOut;
    // Values, dates, names and lines not carried over as they stood.
    Tally valuesChanged;
    // Tables the source does not have: nothing to copy, nothing lost.
    QStringList missingTables;
    // Why the run failed, when the dispatch is to say it.
    ConversionFailure failure;
    // The connection to a CAV database was lost mid-run: said before the
    // completion message.
    bool connectionLost = false;
    // Everything the run found, in the order its summary names them (a run
    // that failed may still say what it left out).
    QList<Finding> findings;
    // What the completion message is followed by besides the findings, one
    // box each, worded in domain: what CAV to RSD could not copy
    // (cavToRsdSummary).
    QStringList summary;
    // After a cancel: the person chose to delete the incomplete file and it
    // was deleted (the window then resets its destination labels).
    bool incompleteDeleted = false;

    static ConversionResult completed() { return withStatus(Status::Completed); }
    static ConversionResult failed() { return withStatus(Status::Failed); }
    static ConversionResult cancelled() { return withStatus(Status::Cancelled); }
    static ConversionResult failedWith(ConversionFailure failure)
    {
        ConversionResult result = failed();
        result.failure = std::move(failure);
        return result;
    }
    static ConversionResult failedWith(ConversionFailure::Kind kind, const QString& path = QString(),
                                       const QStringList& values = {})
    {
        return failedWith(ConversionFailure{kind, StoreError(), path, values});
    }
    static ConversionResult failedWith(ConversionFailure::Kind kind, const StoreError& error,
                                       const QString& path = QString())
    {
        return failedWith(ConversionFailure{kind, error, path, {}});
    }
    static ConversionResult unanswered() { return failedWith(ConversionFailure::Kind::Unanswered); }
    // Everything a completed run names after its completion message.
    qsizetype leftOut() const { return recordsLeftOut.count + valuesChanged.count; }
    bool isSuccess() const { return status == Status::Completed && leftOut() == 0; }

private:
    static ConversionResult withStatus(Status status)
    {
        ConversionResult result;
        result.status = status;
        return result;
    }
};

}  // namespace pedimora
