#include "csv/headings.h"

#include "csv/csv_grid.h"
#include "domain/name_search.h"
#include "domain/parent_ids.h"
#include "domain/questions.h"
#include "run/interaction.h"
#include "stores/field_format.h"

#include <algorithm>
#include <string>

namespace pedimora {

namespace {


// The groups both importers share, in the order they are tried; the CSV to
// RSD import knows four more and the custom field headings.
std::vector<HeadingGroup> commonGroups(ImportTarget target)
{
    // A heading must equal an entry as a whole once both are keys; "sire name" is not found
    // through "sire". If two groups held the same key, the earlier one would win. Only CallName
    // sets the third member, and only for Cav, where the column is recognised and then dropped.
    std::vector<HeadingGroup> groups{
        {ImportField::Name, {"name", "animal name", "full name", "registered name"}},
        {ImportField::Colour, {"color", "colour"}},
        {ImportField::Breed, {"breed"}},
        {ImportField::Sex, {"sex", "gender"}},
        {ImportField::Dob, {"dob", "birthdate", "born", "birth date", "date of birth", "d.o.b.", "birthday", "birth",
                            "date born", "whelped", "hatched"}},
        {ImportField::OldId, {"uid", "id", "oldid"}},
        {ImportField::FatherId, {"sireId", "fatherId"}},
        {ImportField::MotherId, {"damId", "motherId"}},
        {ImportField::FatherName, {"father", "sire", "sire name", "ps", "cock", "buck", "boar", "bull"}},
        {ImportField::MotherName, {"mother", "dam", "dam name", "pd", "hen", "doe", "sow", "cow"}},
        {ImportField::Tag, {"tag", "reg", "reg no.", "reg no", "registration", "tag/reg.", "registration number",
                            "registration no"}},
        {ImportField::Prefix, {"prefix", "title", "pre title", "show title", "titles"}},
        {ImportField::Suffix, {"suffix", "post title", "obedience"}},
        {ImportField::Health, {"health", "medication", "vaccinations", "vetinary", "vet", "treatment", "treatments"}},
        {ImportField::Cage, {"cage no.", "cage", "pen"}},
        {ImportField::CallName, {"callname", "pet name", "call name"}, target == ImportTarget::Cav},
        {ImportField::Notes, {"notes", "awards", "certifications"}},
    };
    return groups;
}

std::vector<HeadingGroup> rsdGroups()
{
    std::vector<HeadingGroup> groups = commonGroups(ImportTarget::Rsd);
    groups.push_back({ImportField::DateBought,
                      {"date purchased", "purchased date", "purchase date", "date of purchase", "bought", "date bought"}});
    groups.push_back({ImportField::BoughtFrom, {"purchased from", "bought from", "seller"}});
    groups.push_back({ImportField::PurchasePrice, {"purchase price", "price", "paid", "bought for"}});
    // For n = 3 the accepted headings are "customfield3", "user field3" and the bare "3". As keys
    // are compared, "Custom Field 3" matches as well.
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        groups.push_back({customField(n),
                          {QStringLiteral("customfield%1").arg(n), QStringLiteral("user field%1").arg(n), QString::number(n)}});
    }
    return groups;
}

}  // namespace

const std::vector<HeadingGroup>& headingGroups(ImportTarget target)
{
    // Built once, on the first call, and kept until the program ends, so references and pointers
    // into the tables stay valid.
    static const std::vector<HeadingGroup> rsd = rsdGroups();
    static const std::vector<HeadingGroup> cav = commonGroups(ImportTarget::Cav);
    return target == ImportTarget::Rsd ? rsd : cav;
}

QString headingKey(const QString& heading)
{
    // "Reg. No." becomes "regno". A heading made up only of skipped characters gives an empty key,
    // although its cell is not empty.
    QString key;
    key.reserve(heading.size());
    for (const QChar c : heading) {
        if (c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')) continue;
        key += c;
    }
    return key.toLower();
}

QString importFieldName(ImportField field)
{
    // Indexed by the enum's value, so the names must stand in the order of ImportField, one for
    // each field before Custom1. A field added there needs its name at the same place here.
    static const char* const names[] = {
        "name", "colour", "breed", "sex", "date of birth", "old id", "father id", "mother id", "father name",
        "mother name", "tag", "prefix", "suffix", "health", "cage", "call name", "notes", "date bought",
        "bought from", "purchase price",
    };
    const int n = int(field);
    if (n < int(ImportField::Custom1)) return QString::fromLatin1(names[n]);
    // Custom1 has the value 20, so a field of value 22 gives 22 - 20 + 1, "custom field 3".
    return QStringLiteral("custom field %1").arg(n - int(ImportField::Custom1) + 1);
}

std::optional<ImportField> importFieldNamed(const QString& name, bool* notImported)
{
    const QString key = headingKey(name);
    *notImported = key.isEmpty() || key == QLatin1String("notimported");
    // The flag is written on every call, which lets the caller tell the two empty results apart:
    // true means the column is to be left out, false means the name is unknown.
    if (*notImported) return std::nullopt;
    // Goes through the names importFieldName gives, so the two functions stay each other's
    // inverse. "Custom_Field 3" has the key "customfield3" and yields custom field 3.
    for (int f = 0; f < kImportFieldCount; ++f)
        if (headingKey(importFieldName(ImportField(f))) == key) return ImportField(f);
    return std::nullopt;
}

namespace {

// What the person's choices say of a heading: its field, or that it is
// not imported.
struct ChosenField {
    // False means that the choices do not mention the heading and the lists decide. True with an
    // empty field means that the person wants the column left out.
    bool chosen = false;
    std::optional<ImportField> field;  // none: not imported
};

ChosenField chosenField(const CsvChoices& choices, const QString& key)
{
    ChosenField result;
    // Runs to the end instead of stopping at the first match, so the last usable choice for a
    // heading wins. An unknown field name leaves the result of an earlier choice in place.
    for (const auto& [heading, fieldName] : choices.fieldOfHeading) {
        if (headingKey(heading) != key) continue;
        bool notImported = false;
        const std::optional<ImportField> field = importFieldNamed(fieldName, &notImported);
        // A field no one knows is refused where the choice is made.
        if (field || notImported) result = {true, field};
    }
    return result;
}

const HeadingGroup* listedGroup(const std::vector<HeadingGroup>& groups, const QString& key)
{
    // Both sides are reduced to keys, so the lists may be written as people read them. The pointer
    // returned points into groups, which must outlive it.
    for (const HeadingGroup& group : groups)
        for (const QString& accepted : group.headings)
            if (headingKey(accepted) == key) return &group;
    return nullptr;
}

}  // namespace

const HeadingGroup* listedGroup(ImportTarget target, const QString& heading)
{
    return listedGroup(headingGroups(target), headingKey(heading));
}

namespace {

// The headings of line 0 up to its first empty one, ", " between them.
QString headingsSeen(const CsvGrid& grid)
{
    QStringList seen;
    for (int c = 0; c < int(grid.fieldCount(0)) && !grid.cellUtf8(0, c).isEmpty(); ++c) seen << grid.cellText(0, c);
    return seen.join(QStringLiteral(", "));
}

// The pass over the heading line: each column to its chosen field, its
// group's, or the first custom field free; the rest in result.unmatched.
void placeColumns(const CsvGrid& grid, ImportTarget target, const SaveCustomName& saveCustomName,
                  const CsvChoices& choices, HeadingRecognition& result)
{
    const std::vector<HeadingGroup>& groups = headingGroups(target);
    // Fields the choices give a column: no list takes them, and an
    // unlisted heading is given no custom field chosen for another.
    std::array<bool, kImportFieldCount> chosen{};
    const int columns = int(grid.fieldCount(0));
    // A separate pass, because a choice may concern a column further right. If column 5 is chosen
    // for custom field 1, an unlisted heading in column 2 must already know this and take custom
    // field 2.
    for (int c = 0; c < columns && !grid.cellUtf8(0, c).isEmpty(); ++c)
        if (const ChosenField choice = chosenField(choices, headingKey(grid.cellText(0, c))); choice.field)
            chosen[size_t(*choice.field)] = true;

    for (int c = 0; c < columns; ++c) {
        // The heading line ends at its first empty heading.
        if (grid.cellUtf8(0, c).isEmpty()) break;
        const QString heading = grid.cellText(0, c);
        const QString key = headingKey(heading);
        if (const ChosenField choice = chosenField(choices, key); choice.chosen) {
            // Without a field the column is dropped on purpose: it gets no custom field and does
            // not appear in unmatched, so no question is asked about it.
            if (choice.field) {
                result.map.set(*choice.field, c);
                // Relies on the custom fields being last in the enum. An empty saveCustomName is
                // allowed; the column is then mapped without storing its name.
                if (*choice.field >= ImportField::Custom1 && saveCustomName)
                    saveCustomName(int(*choice.field) - int(ImportField::Custom1) + 1, heading);
            }
            continue;
        }
        if (const HeadingGroup* match = listedGroup(groups, key)) {
            // The rightmost of several matching columns wins.
            if (!match->ignored && !chosen[size_t(match->field)]) result.map.set(match->field, c);
            continue;
        }
        int free = 0;
        // Takes the lowest number neither mapped so far nor chosen: with 1 mapped and 2 chosen,
        // the heading gets 3. free stays 0 when all fifteen are gone.
        for (int n = 1; n <= kCustomFieldCount && free == 0; ++n)
            if (!result.map.has(customField(n)) && !chosen[size_t(customField(n))]) free = n;
        if (free > 0) {
            if (saveCustomName) saveCustomName(free, heading);
            result.map.set(customField(free), c);
        } else {
            result.unmatched += QStringLiteral(", ") + grid.cellText(0, c);
        }
    }
}

// Whether the parent column holds the file's ids under a name heading
// ("Sire" and "Dam" of most registry and research pedigrees): some of its
// values are ids of animals of the file, the others are numbers too
// (parents outside the file), and none is an animal's name (compared as
// the name search compares them). A column with one name in it, or one
// text that could be a name, stays a name column.
bool parentColumnHoldsIds(const CsvGrid& grid, int parentColumn, int idColumn, int nameColumn)
{
    if (grid.lineCount() < 2) return false;
    // Animal i is line i + 1, as the importers number them.
    const ParentIds ids(size_t(grid.lineCount() - 1), true,
                        [&](size_t i) { return grid.cellUtf8(qsizetype(i) + 1, idColumn); });
    FoldedKeys values;
    bool someAreIds = false;
    std::string folded;
    for (qsizetype line = 1; line < grid.lineCount(); ++line) {
        const QByteArrayView cell = grid.cellUtf8(line, parentColumn);
        if (cell.isEmpty() || isUnknownParentCell(cell, true, ids.zeroIsAnimal())) continue;
        if (ids.animals().first(cell) != AnimalsById::kNone) someAreIds = true;
        else if (!std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
        folded.clear();
        appendFolded(QUtf8StringView(cell.data(), cell.size()), folded);
        values.insert(folded, FoldedKeys::hash(folded));
    }
    if (!someAreIds) return false;
    for (qsizetype line = 1; line < grid.lineCount(); ++line) {
        const QByteArrayView name = grid.cellUtf8(line, nameColumn);
        if (name.isEmpty()) continue;
        folded.clear();
        appendFolded(QUtf8StringView(name.data(), name.size()), folded);
        if (values.find(folded, FoldedKeys::hash(folded)) >= 0) return false;
    }
    return true;
}

// A father or mother column that holds ids links by id, unless the file
// has a column for those ids already or the person chose the column's
// field.
void readParentIdsUnderNameHeadings(const CsvGrid& grid, const CsvChoices& choices, HeadingRecognition& result)
{
    ColumnMap& map = result.map;
    if (!map.has(ImportField::OldId) || result.namedById) return;
    const std::pair<ImportField, ImportField> parents[] = {{ImportField::FatherName, ImportField::FatherId},
                                                           {ImportField::MotherName, ImportField::MotherId}};
    for (const auto& [nameField, idField] : parents) {
        const int column = map.column(nameField);
        if (column < 0 || map.has(idField) || chosenField(choices, headingKey(grid.cellText(0, column))).chosen) continue;
        if (!parentColumnHoldsIds(grid, column, map.column(ImportField::OldId), map.column(ImportField::Name))) continue;
        map.set(idField, column);
        map.set(nameField, -1);
    }
}

}  // namespace

HeadingRecognition recogniseHeadings(const CsvGrid& grid, ImportTarget target, Interaction& ui,
                                     const SaveCustomName& saveCustomName, const CsvChoices& choices)
{
    HeadingRecognition result;
    placeColumns(grid, target, saveCustomName, choices, result);
    if (!result.map.has(ImportField::Name) && result.map.has(ImportField::OldId)) {
        // Research pedigrees name their animals by id alone.
        result.map.set(ImportField::Name, result.map.column(ImportField::OldId));
        result.namedById = true;
    }
    if (!result.map.has(ImportField::Name)) {
        result.failure.kind = ConversionFailure::Kind::NoNameColumn;
        result.failure.values = QStringList{headingsSeen(grid)};
        return result;
    }
    readParentIdsUnderNameHeadings(grid, choices, result);
    result.noSexColumn = !result.map.has(ImportField::Sex);
    result.noFatherNameColumn = !result.map.has(ImportField::FatherName);
    result.noMotherNameColumn = !result.map.has(ImportField::MotherName);
    if (!result.unmatched.isEmpty()) {
        const Answer go = ask(ui, Question::UnmatchedColumns, unmatchedColumnsWords(result.unmatched.mid(1)));
        if (go == Answer::Unanswered) result.failure.kind = ConversionFailure::Kind::Unanswered;
        if (go != Answer::Yes) return result;
    }
    result.proceed = true;
    return result;
}

bool headingLineNamesAnimal(const CsvGrid& grid)
{
    // Both importers take the animal name from the same headings.
    QStringList names;
    for (const HeadingGroup& group : headingGroups(ImportTarget::Rsd))
        if (group.field == ImportField::Name) names << group.headings;
    for (qsizetype c = 0; c < grid.fieldCount(0); ++c) {
        // Columns after the first empty heading do not count, as in placeColumns. If the first
        // heading is empty, the result is false.
        if (grid.cellUtf8(0, c).isEmpty()) break;
        if (names.contains(grid.cellText(0, c), Qt::CaseInsensitive)) return true;
    }
    return false;
}

Answer askToInferSexes(Interaction& ui, ImportTarget target)
{
    return ask(ui, Question::MissingSex,
               missingSexWords(target == ImportTarget::Rsd ? SexQuestionFor::Rsd : SexQuestionFor::Cav));
}

}  // namespace pedimora
