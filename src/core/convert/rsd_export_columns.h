#pragma once
// The columns both RSD exports (CSV and workbook) write, in order, and the
// parent fields they share: each heading is one the CSV import gives back
// to the same field.

#include <QString>
#include <QStringList>

#include "stores/conversion_state.h"

#include <array>
#include <memory>
#include <optional>

namespace pedimora {

namespace sql {
class Database;
}
class AnimalNames;
class RecordSet;
class RsdDatabase;

struct RsdExportColumn {
    const char* heading;
    const char* column;  // the tree column read
    enum Kind { Text, Date, Father, Mother, FatherId, MotherId } kind;
};

// The tree columns; the 15 custom fields follow them.
inline constexpr std::array<RsdExportColumn, 20> kRsdExportColumns{{
    {"NAME", "name", RsdExportColumn::Text},
    {"COLOR", "Colour", RsdExportColumn::Text},
    {"BREED", "Breed", RsdExportColumn::Text},
    {"SEX", "Sex", RsdExportColumn::Text},
    {"DOB", "DOB", RsdExportColumn::Date},
    {"NOTES", "Notes", RsdExportColumn::Text},
    {"FATHER", "fatherId", RsdExportColumn::Father},
    {"MOTHER", "motherId", RsdExportColumn::Mother},
    {"CAGE NO.", "Cage", RsdExportColumn::Text},
    {"TAG/REG.", "Tag", RsdExportColumn::Text},
    {"PREFIX", "Prefix", RsdExportColumn::Text},
    {"SUFFIX", "Suffix", RsdExportColumn::Text},
    {"CALL NAME", "CallName", RsdExportColumn::Text},
    {"HEALTH", "health", RsdExportColumn::Text},
    {"DATE BOUGHT", "dateBought", RsdExportColumn::Date},
    {"BOUGHT FROM", "BoughtFrom", RsdExportColumn::Text},
    {"PURCHASE PRICE", "purchasePrice", RsdExportColumn::Text},
    {"ID", "oldId", RsdExportColumn::Text},
    {"FATHER ID", "fatherId", RsdExportColumn::FatherId},
    {"MOTHER ID", "motherId", RsdExportColumn::MotherId},
}};

// Why the tree of db cannot be read as animals: no table "tree" (NotRsd),
// or no column of the animals' names in it (TreeWithoutNames); nothing
// when it can.
std::optional<ConversionFailure> unreadableTree(sql::Database& db);

// The animals of the RSD database at path, selected for an export
// (selectRsdExported), and how many there are.
struct RsdExportTree {
    std::shared_ptr<RecordSet> rows;
    qint64 count = -1;
};
// Opens rsd at path and selects its animals into tree; the failure (not
// set when it worked) says why not.
ConversionFailure openRsdExportTree(RsdDatabase& rsd, const QString& path, RsdExportTree* tree);

// "SELECT <the exported columns the tree has, and ps and pd> FROM tree ":
// reading only these beats "SELECT *" over the 56 columns, and a missing
// column gives empty fields.
QString selectRsdExported(sql::Database& db);

// The heading line: the tree columns, then the 15 custom fields by the
// names this database gives them, as stored. A custom field without a
// name, or with one the import would give to another field, is headed
// "customfieldN", which the import gives back to the same field.
QStringList rsdExportHeadings(RsdDatabase& rsd);

// Where the fields of a line sit in the selection, worked out once:
// columns()[i] is the selection column of field i (the tree columns, then
// the custom fields), -1 when the tree lacks it.
class RsdExportFields {
public:
    explicit RsdExportFields(const RecordSet& tree);
    const QList<int>& columns() const { return columns_; }
    // Field i's kind; the custom fields are Text.
    static RsdExportColumn::Kind kind(int i);

    // A parent's name field: the name stored with the animal (ps, pd), or
    // the linked parent's name where the stored one is not that animal's
    // (with or without a title) or there is none.
    QString parentName(const RecordSet& tree, RsdExportColumn::Kind parent, const AnimalNames& names) const;
    // A parent's id field: the linked parent's oldId when no other animal
    // bears it; "1" for no parent (NULL) where no animal's oldId is "1";
    // else empty, and the import goes by the name.
    QString parentId(const RecordSet& tree, RsdExportColumn::Kind parentId, const AnimalNames& names) const;

private:
    QList<int> columns_;
    int father_, mother_, fatherName_, motherName_;
};

}  // namespace pedimora
