#pragma once
// RSD to CAV: the animals, matings, sold stock and treatments of an RSD
// database fill an empty CAV database that the person made with the old
// breeding program; animals are named, not numbered, in the CAV tables.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads the RSD database at state.sourcePath (through rsdPath and rsdDb)
// and writes into the CAV database at state.destinationPath.
ConversionResult convertRsdToCav(ConversionState& state, Interaction& ui);

}  // namespace pedimora
