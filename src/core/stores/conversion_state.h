#pragma once
// The values the converters share during one run. The front end owns one
// object per window or per command run and hands it to the converter by
// reference, so two conversions can run side by side in one process.

#include "stores/app_settings.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

namespace pedimora {

namespace sql {
class Database;
}
class OutputFile;

struct ConversionState {
    QString sourcePath;
    QString destinationPath;
    QString rsdPath;
    // The shared RSD connection: replaced by every connectData, closed by
    // Cancel. Record sets keep their own reference.
    std::shared_ptr<sql::Database> rsdDb;

    // The new file while it is built under its temporary name: Cancel
    // discards it or, when the person keeps the incomplete file, renames it
    // onto destinationPath.
    std::shared_ptr<OutputFile> output;

    // The destination is the person's own CAV database (filled, never made
    // by the converter): Cancel must never offer to delete it.
    bool destinationIsOwnDatabase = false;

    AppSettings settings;
    // Dates are read in this locale's order; QLocale::system() unless a test
    // sets another.
    QLocale locale = QLocale::system();
};

// How a run ended. The command line turns it into its exit status.
struct ConversionResult {
    enum class Status { Completed, Failed, Cancelled };
    Status status = Status::Failed;
    // Records the run could not write (named in a message after the
    // completion message).
    int leftOut = 0;
    // After a cancel: the person chose to delete the incomplete file and it
    // was deleted (the window then resets its destination labels).
    bool incompleteDeleted = false;
    // The file the run made or filled (set by the dispatch when the run
    // completed, or when the person kept an incomplete file); empty otherwise.
    QString newFile;

    static ConversionResult completed(int leftOut = 0) { return {Status::Completed, leftOut, false, {}}; }
    static ConversionResult failed() { return {Status::Failed, 0, false, {}}; }
    static ConversionResult cancelled() { return {Status::Cancelled, 0, false, {}}; }
    bool isSuccess() const { return status == Status::Completed && leftOut == 0; }
};

}  // namespace pedimora
