#pragma once
// RSD to CSV: the animals of an RSD database into "NAME( tree ).csv".

#include "stores/conversion_state.h"

namespace pedimora {

class Interaction;

// Reads request.sourcePath and writes request.destinationPath (named by the
// dispatch).
ConversionResult convertRsdToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui);

}  // namespace pedimora
