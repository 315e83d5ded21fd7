#include "dispatch/dispatch.h"

#include "convert/cav_to_csv.h"
#include "convert/cav_to_rsd.h"
#include "convert/rsd_to_cav.h"
#include "convert/rsd_to_csv.h"
#include "csv/csv_to_cav.h"
#include "csv/csv_to_rsd.h"
#include "stores/interaction.h"
#include "stores/rsd_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pedimora {

QString kindFromExtension(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt")) return QStringLiteral("csv");
    if (ext == QLatin1String("cax") || ext == QLatin1String("rsd")) return QStringLiteral("rsd");
    if (ext == QLatin1String("cav")) return QStringLiteral("cav");
    return {};
}

QString getNewName(const QString& path, const QString& suffix)
{
    return path.left(qMax<qsizetype>(0, path.size() - 4)) + suffix;
}

namespace {

const ConverterEntry kConverters[] = {
    {Converter::CsvToRsd, "csv", "rsd", convertCsvToRsd, ".cax", true},
    {Converter::CsvToCav, "csv", "cav", convertCsvToCav, nullptr, false},
    {Converter::RsdToCsv, "rsd", "csv", convertRsdToCsv, "( tree ).csv", false},
    {Converter::RsdToCav, "rsd", "cav", convertRsdToCav, nullptr, false},
    {Converter::CavToCsv, "cav", "csv", convertCavToCsv, "( tree ).csv", false},
    {Converter::CavToRsd, "cav", "rsd", convertCavToRsd, ".cax", true},
};

}  // namespace

const ConverterEntry* converterEntry(Converter converter)
{
    for (const ConverterEntry& entry : kConverters)
        if (entry.converter == converter) return &entry;
    return nullptr;
}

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
    if (fromFileType == toFileType) {
        if (fromFileType == QLatin1String("csv")) d.message = QStringLiteral("File is already in selected format (csv)");
        else if (fromFileType == QLatin1String("rsd")) d.message = QStringLiteral("File is already in selected format (rsd/cax)");
        else if (fromFileType == QLatin1String("cav")) d.message = QStringLiteral("File is already in selected format (cav)");
        return d;
    }
    for (const ConverterEntry& entry : kConverters) {
        if (fromFileType != QLatin1String(entry.from) || toFileType != QLatin1String(entry.to)) continue;
        d.converter = entry.converter;
        d.needsCavFile = entry.destinationSuffix == nullptr;
        if (entry.namedInDecision) d.destinationPath = getNewName(path, QString::fromLatin1(entry.destinationSuffix));
        break;
    }
    return d;
}

bool cancelConversion(ConversionState& state, Interaction& ui)
{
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
    const ConverterEntry* entry = converterEntry(converter);
    if (!entry) return ConversionResult::failed();
    state.destinationIsOwnDatabase = entry->destinationSuffix == nullptr;
    // The exporters' destination is named here, not by the exporter, unless
    // the caller chose one (the command line's --output).
    if (!entry->namedInDecision && entry->destinationSuffix && state.destinationPath.isEmpty())
        state.destinationPath = getNewName(state.sourcePath, QString::fromLatin1(entry->destinationSuffix));
    ConversionResult result = entry->convert(state, ui);
    if (result.status == ConversionResult::Status::Cancelled) result.incompleteDeleted = cancelConversion(state, ui);
    return result;
}

}  // namespace pedimora
