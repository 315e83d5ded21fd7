#pragma once
// CAV to RSD: an old CAV database into a new RSD database beside it, with
// ten tables copied and every reference to an animal relinked to the new ids.

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads state.sourcePath; creates state.destinationPath (the dispatch's
// ".cax" name) and sets rsdPath and rsdDb to it.
ConversionResult convertCavToRsd(ConversionState& state, Interaction& ui);

}  // namespace pedimora
