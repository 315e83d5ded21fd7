#pragma once
// CAV to CSV: the animals of an old CAV database into "NAME( tree ).csv",
// with the parents as ids.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads request.sourcePath and writes request.destinationPath (named by the
// dispatch).
ConversionResult convertCavToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
