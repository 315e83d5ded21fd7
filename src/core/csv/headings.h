#pragma once
// Heading recognition: which column of the CSV file fills which field of an
// animal record, by the person's own choices and fixed lists of accepted
// headings. Unlisted headings become named custom fields; a file without a
// name column is named by its id column, or refused.

#include "csv/csv_grid.h"
#include "run/interaction.h"
#include "stores/conversion_state.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace pedimora {

class CsvGrid;
class Interaction;

// The importer whose group table applies.
enum class ImportTarget { Rsd, Cav };

// The record fields an importer fills from a column.
enum class ImportField {
    Name, Colour, Breed, Sex, Dob, OldId, FatherId, MotherId, FatherName, MotherName,
    Tag, Prefix, Suffix, Health, Cage, CallName, Notes, DateBought, BoughtFrom, PurchasePrice,
    Custom1,  // Custom1 + (N - 1) for custom field N, up to 15
};
inline constexpr int kCustomFieldCount = 15;
inline constexpr int kImportFieldCount = int(ImportField::Custom1) + kCustomFieldCount;

inline ImportField customField(int n) { return ImportField(int(ImportField::Custom1) + n - 1); }

struct HeadingGroup {
    ImportField field;
    QStringList headings;  // accepted headings, compared as headingKey leaves them
    // Recognised and then not imported (the call name in the CSV to CAV import).
    bool ignored = false;
};

// The groups in the order they are tried.
const std::vector<HeadingGroup>& headingGroups(ImportTarget target);

// A heading as it is compared: in lower case, without white space,
// underscores, hyphens and dots ("Father_ID" and "father id" are "fatherid").
QString headingKey(const QString& heading);
// The group whose list holds the heading, as the import compares them; null
// for a heading no list holds.
const HeadingGroup* listedGroup(ImportTarget target, const QString& heading);

// The field a column fills, as the person knows it ("date of birth").
QString importFieldName(ImportField field);
// The field of that name, compared as headings are; nullopt for a name no
// field has. A field named "" or "not imported" is no field: the column
// is left out (*notImported).
std::optional<ImportField> importFieldNamed(const QString& name, bool* notImported);

// The column of the file that fills each field; -1 for none.
class ColumnMap {
public:
    ColumnMap() { columns_.fill(-1); }
    int column(ImportField field) const { return columns_[size_t(field)]; }
    void set(ImportField field, int column) { columns_[size_t(field)] = column; }
    bool has(ImportField field) const { return column(field) >= 0; }

private:
    std::array<int, kImportFieldCount> columns_;
};

struct HeadingRecognition {
    bool proceed = false;  // false: the import ends here
    // Why it ends (the file has no name column), to be said; or that a
    // question could not be put to anyone.
    ConversionFailure failure;
    ColumnMap map;
    bool noSexColumn = false;
    bool noFatherNameColumn = false;
    bool noMotherNameColumn = false;
    // The file has an id column and no name column: each animal is named
    // by its id (the name field reads the id column).
    bool namedById = false;
    // ", " before each heading that found neither a group nor a free custom field.
    QString unmatched;
};

// Stores the name of custom field 1 to 15 (the heading as written) in the
// destination's settings.
using SaveCustomName = std::function<void(int customField, const QString& name)>;

// Reads line 0 of the grid, stores custom names as it goes, then refuses a
// file without a name or id column and asks "Before you begin!" about
// headings it could not place. A heading the choices name takes the field
// they give it, whatever the lists say.
HeadingRecognition recogniseHeadings(const CsvGrid& grid, ImportTarget target, Interaction& ui,
                                     const SaveCustomName& saveCustomName, const CsvChoices& choices = {});

// Whether the grid's heading line (up to its first empty heading) has a
// heading for the animal name, as recogniseHeadings would find it.
bool headingLineNamesAnimal(const CsvGrid& grid);

// Asks "Missing field", for a file without a sex column: whether to infer
// each animal's sex from its being named as a father or a mother (No ends
// the import). Each importer words it as it always has.
Answer askToInferSexes(Interaction& ui, ImportTarget target);

}  // namespace pedimora
