#pragma once
// What a conversion is asked to do, what it hands back, and the little the
// front end and a run share so that Cancel can finish a run cut short. A
// run owns its connections; nothing here holds one, so two conversions can
// run side by side in one process.

#include "stores/app_settings.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

namespace pedimora {

class OutputFile;

// Filled by the front end; the dispatch completes the destination's name.
struct ConversionRequest {
    QString sourcePath;
    QString destinationPath;
    AppSettings settings;
    // Dates are read in this locale's order; QLocale::system() unless a test
    // sets another.
    QLocale locale = QLocale::system();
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
    // After a cancel: the person chose to delete the incomplete file and it
    // was deleted (the window then resets its destination labels).
    bool incompleteDeleted = false;

    static ConversionResult completed() { return withStatus(Status::Completed); }
    static ConversionResult failed() { return withStatus(Status::Failed); }
    static ConversionResult cancelled() { return withStatus(Status::Cancelled); }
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
