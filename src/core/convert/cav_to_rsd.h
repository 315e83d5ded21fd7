#pragma once
// CAV to RSD: an old CAV database into a new RSD database beside it, with
// ten tables copied and every reference to an animal relinked to the new ids.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads request.sourcePath; creates request.destinationPath (the dispatch's
// ".cax" name).
ConversionResult convertCavToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
