#pragma once
// The tree table of a CAV database as the pedigree steps reach it, through
// the caller's ODBC connection: one read of the animals, and the few
// changes the steps could not put into the INSERTs.

#include "run/interaction.h"
#include "domain/pedigree.h"
#include "stores/store_error.h"

#include <QString>

#include <functional>
#include <vector>

namespace pedimora {

namespace odbc {
class Connection;
}  // namespace odbc

class CavTreeStore {
public:
    struct Stored {
        qint64 id = 0;
        CavAnimal animal;
        QString ps;
        QString pd;
        QString sex;
    };
    // A change to one animal; a null text leaves that column as it is.
    struct Change {
        qint64 id = 0;
        QString ps;
        QString pd;
        QString sex;
        QString fatherId;
        QString motherId;
    };

    // ui shows the read's execute, which a driver may spend reading the
    // whole table, and takes a Cancel meanwhile (see waitFor).
    CavTreeStore(odbc::Connection& connection, Interaction& ui) : connection_(connection), ui_(ui) {}
    // Asked after each row read or statement sent; true stops the work,
    // which then returns false.
    using Stop = std::function<bool()>;

    // Every animal, in the database's order (NULL reads as empty). False
    // also when the person cancelled during the execute (cancelled()).
    bool read(std::vector<Stored>* animals, const Stop& stop = {});
    bool cancelled() const { return cancelled_; }
    // Writes the changes inside the caller's transaction, whose commit
    // decides whether they are kept.
    bool write(std::vector<Change> changes, const Stop& stop = {});
    // Why read() or write() failed (a value that could not be read, a
    // statement refused or changing other rows than meant); unset after a
    // stop.
    const StoreError& error() const { return error_; }

private:
    odbc::Connection& connection_;
    Interaction& ui_;
    bool cancelled_ = false;
    StoreError error_;
};

}  // namespace pedimora
