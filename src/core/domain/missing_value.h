#pragma once
// The texts people and programs write for a value nobody knows ("NA" from
// R, "#N/A" from spreadsheets, "unknown", "-", ...): such a cell is empty,
// never a name to search or a date that cannot be read.

#include <QByteArrayView>

namespace pedimora {

// The whole text, letter case ignored, is one of NA, N/A, #N/A, NULL, none,
// unknown, - or ?.
bool isMissingValue(QByteArrayView utf8);

}  // namespace pedimora
