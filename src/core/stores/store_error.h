#pragma once
// The one failure type of the stores.

#include <QString>

namespace pedimora {

// What went wrong in a store (a file, an SQLite or an ODBC database): the
// store's own code and message. The layers above word it for the person.
struct StoreError {
    QString code;     // errno, SQLite's extended result code or the ODBC SQLSTATE; empty when none
    QString message;  // the system's, engine's or driver's text
    bool isSet() const { return !message.isEmpty() || !code.isEmpty(); }
};

}  // namespace pedimora
