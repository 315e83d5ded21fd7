#pragma once
// RSD to CAV: the animals, matings, sold stock and treatments of an RSD
// database fill an empty CAV database that the person made with the old
// breeding program; animals are named, not numbered, in the CAV tables.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads the RSD database at request.sourcePath
// and writes into the CAV database at request.destinationPath.
ConversionResult convertRsdToCav(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
