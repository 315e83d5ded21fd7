/*
 * Turns a pair of file kinds and a path into a converter choice, runs that converter and tidies up
 * after a cancel. The decision step touches no file: it only fills a DispatchDecision, from which
 * the caller prepares the ConversionState. The run then records in that state whether the
 * destination is the person's own database, and the cancel step relies on this to choose between
 * keeping the destination and offering to delete it.
 */
#include "app/dispatch.h"

#include "convert/cav_to_csv.h"
#include "convert/cav_to_rsd.h"
#include "convert/rsd_to_cav.h"
#include "convert/rsd_to_csv.h"
#include "csvimport/csv_to_cav.h"
#include "csvimport/csv_to_rsd.h"
#include "stores/interaction.h"
#include "stores/rsd_database.h"

#include <QDir>
#include <QFile>

namespace pedimora {

// Cuts by count, without looking for a dot, so it suits a dot and three letters: "herd.csv" with
// ".cax" gives "herd.cax".
QString getNewName(const QString& path, const QString& suffix)
{
    // The lower bound matters because QString::left returns the whole string for a negative
    // length; a path under four characters becomes just the suffix.
    return path.left(qMax<qsizetype>(0, path.size() - 4)) + suffix;
}

// The checks run in order and the first that applies decides the message, so an empty path is
// reported before a missing kind. A pair of differing kinds that matches no branch keeps
// Converter::None and an empty message.
DispatchDecision decideConversion(const QString& fromFileType, const QString& toFileType, const QString& path)
{
    DispatchDecision d;
    if (path.isEmpty()) {
        d.message = QStringLiteral("Please choose a file to convert.");
        return d;
    }
    if (fromFileType.isEmpty() || toFileType.isEmpty()) {
        d.message = QStringLiteral("Please select file type options");
        return d;
    }
    d.showsDestination = true;
    const QString csv = QStringLiteral("csv"), rsd = QStringLiteral("rsd"), cav = QStringLiteral("cav");
    if (fromFileType == toFileType) {
        if (fromFileType == csv) d.message = QStringLiteral("File is already in selected format (csv)");
        else if (fromFileType == rsd) d.message = QStringLiteral("File is already in selected format (rsd/cax)");
        else if (fromFileType == cav) d.message = QStringLiteral("File is already in selected format (cav)");
        return d;
    }
    if (fromFileType == csv && toFileType == rsd) {
        d.converter = Converter::CsvToRsd;
        d.destinationPath = getNewName(path, QStringLiteral(".cax"));
    } else if (fromFileType == csv && toFileType == cav) {
        d.converter = Converter::CsvToCav;
        d.needsCavFile = true;
    } else if (fromFileType == rsd && toFileType == csv) {
        // CSV destinations get neither a path nor a request for a database here, so the decision
        // alone does not name the new file.
        d.converter = Converter::RsdToCsv;
    } else if (fromFileType == rsd && toFileType == cav) {
        d.converter = Converter::RsdToCav;
        d.needsCavFile = true;
    } else if (fromFileType == cav && toFileType == csv) {
        d.converter = Converter::CavToCsv;
    } else if (fromFileType == cav && toFileType == rsd) {
        d.converter = Converter::CavToRsd;
        d.destinationPath = getNewName(path, QStringLiteral(".cax"));
    }
    return d;
}

bool cancelConversion(ConversionState& state, Interaction& ui)
{
    // Comes before any removal, since Windows normally refuses to delete a file that is still
    // open.
    closeData(state);
    if (state.destinationIsOwnDatabase) {
        // The run's records went back with its transaction; the database
        // itself may hold other records.
        ui.progressClose();
        ui.message(QStringLiteral("Conversion cancelled.\r\nThe CAV database %1 was kept: the converter fills it but "
                                  "never deletes it.")
                       .arg(QDir::toNativeSeparators(state.destinationPath)));
        return false;
    }
    // Asked before the path is looked at, so the question appears even when no file has been
    // created yet.
    const bool yes = ui.ask(Question::DeleteIncomplete, QStringLiteral("Delete Incomplete File"),
                            QStringLiteral("The new file doesn't contain all the records yet.\r\n"
                                           "Do you want to delete the new file? "));
    bool deleted = false;
    if (yes && !state.destinationPath.isEmpty() && QFile::exists(state.destinationPath)) {
        QFile::remove(state.destinationPath);
        deleted = true;
    }
    ui.progressClose();
    return deleted;
}

ConversionResult runConverter(Converter converter, ConversionState& state, Interaction& ui)
{
    // Must be set before the converter starts, because cancelConversion reads it to keep a CAV
    // database from being offered for deletion.
    state.destinationIsOwnDatabase = converter == Converter::CsvToCav || converter == Converter::RsdToCav;
    ConversionResult result;
    switch (converter) {
    case Converter::CsvToRsd: result = convertCSV(state, ui); break;
    case Converter::CsvToCav: result = runconvertCSVtoCav(state, ui); break;
    case Converter::RsdToCsv: result = runConvertRSDCSV(state, ui); break;
    case Converter::CavToCsv: result = runconvertcavToCsv(state, ui); break;
    case Converter::CavToRsd: result = runConvertCavToRsd(state, ui); break;
    case Converter::RsdToCav: result = runConvertRsdToCav(state, ui); break;
    // Converter::None lands here and returns at once, skipping the cancel handling below.
    default: return ConversionResult::failed();
    }
    // Only a cancelled run is cleaned up here; a result with another status is passed on as the
    // converter gave it.
    if (result.status == ConversionResult::Status::Cancelled) result.incompleteDeleted = cancelConversion(state, ui);
    return result;
}

}  // namespace pedimora
