#pragma once
// CAV to a workbook: the animals of a CAV database into
// "NAME( tree ).xlsx", with the columns and headings of the CSV export.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads request.sourcePath and writes request.destinationPath (named by the
// dispatch).
ConversionResult convertCavToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
