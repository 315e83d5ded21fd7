#pragma once
// The one failure form of the stores. A store object's operation returns
// false (or an empty result) and the object's error() says what went wrong:
// a code the layers above word for the person (domain/messages), the
// store's own code and text, and the file concerned. Stores word nothing.

#include <QString>

namespace pedimora {

struct StoreError {
    enum class Code {
        None,
        // Files.
        FileMissing,     // the file does not exist
        FileUnreadable,  // the file cannot be read: permission denied
        FileWrite,       // a new file could not be made, written or put in place
        // RSD databases (SQLite).
        Locked,            // another program holds the file
        Unfinished,        // a journal or log beside it holds a transaction not yet rolled back
        Damaged,           // an unencrypted database that does not read
        NotRsdNoKey,       // neither plain nor encrypted readable, no key set
        NotRsdOrWrongKey,  // neither plain nor with the key and cipher of the settings
        UnknownCipher,     // the setting rsdCipher names no scheme (detail: the setting)
        Engine,            // any other failure of the engine
        // CAV databases (ODBC).
        NoPathInSetting,   // the setting cavConnectionString has no %PATH%
        NoDriverManager,   // the ODBC driver manager could not be started
        Driver,            // the driver refused (nativeCode: SQLSTATE; detail: its text, maybe empty)
        ConnectionLost,    // SQLSTATE class 08: the connection itself is gone
        DriverMissing,     // no ODBC driver of that name is registered
        DriverNotLoadable, // registered, but the driver manager cannot load it
        DriverReadOnly,    // the driver only reads (detail: its name; path: its library)
        NoTable,           // the database has no such table (detail: the table)
        TableUnreadable,   // the table's columns cannot be read (nativeCode, detail: the driver's)
        WriteRefused,      // the driver refused a write that changes nothing (nativeCode, detail)
        Cancelled,         // a running call was stopped by a cancel
        RowsNotChanged,    // a write ran but changed another number of rows (nativeCode: how many)
    };

    Code code = Code::None;
    // errno, SQLite's extended result code or the SQLSTATE; empty when none.
    QString nativeCode;
    // The system's, engine's or driver's own text; empty when it gave none.
    QString detail;
    // The file concerned, when there is one.
    QString path;

    bool isSet() const { return code != Code::None; }
};

// What a store's own helper hands its store object: what it made, or why
// it could not (the value is then empty). The object keeps the error for
// its error().
template <typename T>
struct StoreOutcome {
    T value{};
    StoreError error;
};

}  // namespace pedimora
