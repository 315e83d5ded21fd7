#pragma once
// CAV to CSV: the animals of an old CAV database into "NAME( tree ).csv",
// with the parents as ids.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads state.sourcePath and writes state.destinationPath (named by the
// dispatch).
ConversionResult convertCavToCsv(ConversionState& state, Interaction& ui);

}  // namespace pedimora
