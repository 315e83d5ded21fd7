#pragma once
// CSV to CAV: a breeder's spreadsheet fills an empty CAV database that the
// person made with the old breeding program.

#include "stores/conversion_state.h"

#include <QString>

namespace pedimora {

class Interaction;
namespace odbc {
class Connection;
}

// Reads request.sourcePath and writes its animals into the CAV database at
// request.destinationPath.
ConversionResult convertCsvToCav(const ConversionRequest& request, ConversionState& state, Interaction& ui);

// Stores the name of a custom field ("fldCustomName1" to "fldCustomName15")
// in the cavyUser row with id 1, or in a new row when the first row is not
// id 1. False when the column is not one of those or the database refused.
bool saveToSettings(odbc::Connection& cav, const QString& settingColumn, const QString& value);

}  // namespace pedimora
