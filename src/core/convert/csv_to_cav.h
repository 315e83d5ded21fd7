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

}  // namespace pedimora
