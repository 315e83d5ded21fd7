// Writes a seeded, realistic RSD herd for the benchmarks:
//   make_rsd_herd OUT.cax [ANIMALS=99000] [SEED=1]
// Parents point at earlier animals, names carry apostrophes (stored as
// backticks) and commas, notes have line breaks, dates are midnight
// date-times or plain dates, custom fields and headings are filled.

#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace pedimora;

// Replaces the file at the path with a new database, writes one settings row, then fills the tree
// table through a single prepared insert that is bound, stepped and reset for each animal. One
// seeded generator makes every random choice, so adding or moving a draw changes the values that
// follow it. Exit code 0 means that the commit succeeded.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: make_rsd_herd OUT.cax [ANIMALS] [SEED]\n");
        return 2;
    }
    const QString path = args.at(1);
    const int animals = args.size() > 2 ? args.at(2).toInt() : 99000;
    QRandomGenerator random(args.size() > 3 ? args.at(3).toUInt() : 1u);

    QFile::remove(path);
    auto db = std::make_shared<sql::Database>();
    if (!db->open(path, sql::Database::Mode::Create)) return 1;
    createRsdTables(*db);
    // One transaction spans all the inserts; without it SQLite would commit each row by itself,
    // which is far slower.
    sql::Transaction transaction(*db);
    db->exec("INSERT INTO settings(id, CustomName1, CustomName2, CustomName3, Version) "
             "VALUES (1, 'Weight, g', 'Ring no', 'Show`s class', '20402')");

    const QStringList first{"Bella", "O`Malley", "Daisy", "Rex", "Sam", "Pepper", "Bramble", "Honey", "Jasper",
                            "Clover", "D`Artagnan", "Maple", "Willow", "Biscuit", "Toffee", "Nutmeg"};
    const QStringList second{"of Oak Farm", "the Bold", "Junior", "Star", "Grey, Major", "II", "", "Sunrise"};
    const QStringList colours{"red", "white", "agouti", "black & tan", "cream", "tortoiseshell, white"};
    const QStringList breeds{"Dutch", "Rex", "Abyssinian", "Peruvian", "Teddy", "Satin"};
    const QStringList sexes{"male", "female", "undefined"};

    // ?1 appears twice, so oldId repeats id and 17 bound values fill 18 columns.
    sql::Statement insert(db, "INSERT INTO tree(id, name, fatherId, motherId, colour, breed, sex, dob, notes, cage,"
                              " tag, prefix, suffix, callname, customField1, customField2, customField3, oldId)"
                              " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?1)");
    for (int id = 1; id <= animals; ++id) {
        auto pick = [&](const QStringList& list) { return list.at(int(random.bounded(qint64(list.size())))); };
        // The id at the end makes each name unique. An empty second part leaves two spaces, as in
        // "Bella  7".
        const QString name = pick(first) + ' ' + pick(second) + ' ' + QString::number(id);
        insert.bindInt(1, id);
        insert.bind(2, name.trimmed());
        // The upper bound is exclusive, so a parent's id is 1 to id - 1 and the links cannot form
        // a cycle. Animals 1 to 10 have no parents; later ones have each parent with a chance of 8
        // in 10. A missing father is an empty string, a missing mother a null one.
        insert.bind(3, id > 10 && random.bounded(10) < 8 ? QString::number(random.bounded(1, id)) : QString(""));
        insert.bind(4, id > 10 && random.bounded(10) < 8 ? QString::number(random.bounded(1, id)) : QString());
        insert.bind(5, pick(colours));
        insert.bind(6, pick(breeds));
        insert.bind(7, pick(sexes));
        // Days stop at 28, so the date exists in every month; years run from 1990 to 2024.
        const QString date = QStringLiteral("%1-%2-%3").arg(1990 + random.bounded(35)).arg(1 + random.bounded(12), 2, 10, QLatin1Char('0')).arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'));
        insert.bind(8, random.bounded(2) ? date + " 00:00:00" : date);
        insert.bind(9, random.bounded(4) == 0 ? QStringLiteral("Wormed 3 May\r\nWeighed, fine") : QString("Fed at 10:00"));
        insert.bind(10, QStringLiteral("C%1").arg(random.bounded(200)));
        insert.bind(11, QStringLiteral("T-%1").arg(id));
        insert.bind(12, random.bounded(3) == 0 ? QStringLiteral("Ch.") : QString());
        insert.bind(13, QString());
        insert.bind(14, pick(first));
        // The custom fields follow the headings in the settings row: here a weight from 800 to
        // 1399.
        insert.bind(15, QString::number(800 + random.bounded(600)));
        insert.bind(16, random.bounded(5) == 0 ? QStringLiteral("$45") : QStringLiteral("R%1").arg(id));
        insert.bind(17, QString());
        if (insert.step() != sql::Statement::Step::Done) {
            std::fprintf(stderr, "insert failed: %s\n", qPrintable(insert.error().detail));
            return 1;
        }
        // SQLite takes new bindings only after a reset, which keeps the old values, so each round
        // binds every parameter again.
        insert.reset();
    }
    return transaction.commit() ? 0 : 1;
}
