#pragma once
// RSD to a workbook: the animals of an RSD database into
// "NAME( tree ).xlsx", with the columns and headings of the CSV export.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads request.sourcePath and writes request.destinationPath (named by the
// dispatch).
ConversionResult convertRsdToXlsx(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
