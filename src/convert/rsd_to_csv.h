#pragma once
// RSD to CSV: the animals of an RSD database into "NAME( tree ).csv".

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads state.sourcePath; sets destinationPath and rsdPath.
ConversionResult runConvertRSDCSV(ConversionState& state, Interaction& ui);

}  // namespace pedimora
