#pragma once
// RSD to CSV: the animals of an RSD database into "NAME( tree ).csv".

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads state.sourcePath and writes state.destinationPath (named by the
// dispatch); sets rsdPath.
ConversionResult convertRsdToCsv(ConversionState& state, Interaction& ui);

}  // namespace pedimora
