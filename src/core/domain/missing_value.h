#pragma once
// Texts that people and spreadsheets write into a cell for "no value":
// such a cell is empty, not a value that cannot be read.

#include <QByteArrayView>
#include <QStringView>

namespace pedimora {

// The whole cell (spaces around it aside) is one of NA, N/A, #N/A, NULL,
// none, unknown, - or ?, in any letter case.
bool isMissingValue(QStringView text);
// The same for a cell's UTF-8 bytes.
bool isMissingValue(QByteArrayView utf8);

// In an id column "0" stands for no animal too, unless zeroIsMarker is
// false.
bool isMissingId(QStringView text, bool zeroIsMarker = true);
bool isMissingId(QByteArrayView utf8, bool zeroIsMarker = true);

}  // namespace pedimora
