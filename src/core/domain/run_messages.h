#pragma once
// What every converter says the same way about its new file: the question
// before an earlier file is replaced, and a write that failed.

#include <QString>

namespace pedimora {

class Interaction;

// Asks "Overwrite file" when destination exists (or is a link); on No says
// what to do and returns false. Yes replaces the old file only once the new
// one is complete.
bool confirmOverwrite(const QString& destination, Interaction& ui);

// Why a run stopped at a failed write: the new file's name and the cause.
QString writeFailedText(const QString& path, const QString& cause);

}  // namespace pedimora
