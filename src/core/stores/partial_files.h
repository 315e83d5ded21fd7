#pragma once
// The names of the partial files the output writer builds a destination
// under, and the removal of those that a run killed without a chance to
// clean up (SIGKILL, a power cut) left behind.

#include <QString>

namespace pedimora {

// The QTemporaryFile template of a destination's partial files, in its
// folder: ".NAME.pedimora-partial-XXXXXX". When that would not fit a file
// name (255 bytes), NAME is shortened and followed by "~" and a hash of the
// whole name, so a shortened name still belongs to one destination only.
QString partialFileTemplate(const QString& destination);

// Removes the partial files of destination (its template's names, with an
// SQLite journal of theirs) that no running converter holds locked. Files of
// any other name, and those a live run holds, stay.
void removeStalePartialFiles(const QString& destination);

}  // namespace pedimora
