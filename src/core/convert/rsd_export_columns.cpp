/*
 * Checks that a database has a readable animal table, selects the rows an export needs, and works
 * out the heading line and the parent fields. openRsdExportTree runs the check before it counts
 * and selects. An RsdExportFields is then built from that selection and keeps only column
 * positions, so it fits just the selection it was made from. rsdExportHeadings and RsdExportFields
 * walk kRsdExportColumns and then the custom fields in the same order; a change to one order must
 * be made in the other, or values land under the wrong heading.
 */
#include "convert/rsd_export_columns.h"

#include "csv/headings.h"
#include "domain/messages.h"
#include "domain/plain_id.h"
#include "stores/field_format.h"
#include "stores/rsd_database.h"

namespace pedimora {

namespace {

QString customColumn(int n)
{
    return QStringLiteral("CustomField%1").arg(n);
}

// Whether the CSV import would read heading as another field than custom
// field n: a known field's heading, or another custom field's.
bool importsAsOtherField(const QString& heading, int n)
{
    const HeadingGroup* group = listedGroup(ImportTarget::Rsd, heading);
    // No group means the heading is not a listed one, so it clashes with nothing; custom field n's
    // own heading passes too.
    return group && group->field != customField(n);
}

// The database id a parent column holds, when it holds one.
std::optional<qint64> linkedId(const RecordSet& tree, int column)
{
    // As nearly every tree holds it, without a QString.
    if (const std::optional<qint64> id = plainIdValue(tree.utf8(column))) return id;
    bool ok = false;
    // Takes what the quick path left: " 12 " gives 12, while text such as "12a" or an empty field
    // leaves ok false and counts as no link.
    const qint64 id = QStringView(tree.value(column)).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

std::optional<ConversionFailure> unreadableTree(sql::Database& db)
{
    using Kind = ConversionFailure::Kind;
    if (!db.hasTable(QStringLiteral("tree"))) return ConversionFailure{Kind::NotRsd, StoreError(), QString(), {}};
    // A tree that cannot be selected at all is said by the selection itself.
    const sql::Statement all(db, QStringLiteral("SELECT * FROM tree "));
    if (!all.isValid() || all.columnIndex(QStringLiteral("name")) >= 0) return std::nullopt;
    QStringList columns;
    for (int i = 0; i < all.columnCount(); ++i) columns << all.columnName(i);
    // The columns that were found go with the failure, joined as "id, Breed, ...".
    return ConversionFailure{Kind::TreeWithoutNames, StoreError(), QString(), {columns.join(QStringLiteral(", "))}};
}

ConversionFailure openRsdExportTree(RsdDatabase& rsd, const QString& path, RsdExportTree* tree)
{
    using Kind = ConversionFailure::Kind;
    if (!rsd.openForReading(path)) return {Kind::RsdNotOpened, rsd.error(), QString(), {}};
    // Comes before the count, so that a missing table is told as NotRsd and not as
    // AnimalsUnreadable.
    if (const auto refusal = unreadableTree(*rsd.rsdDb())) return *refusal;
    tree->count = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
    tree->rows = rsd.select(selectRsdExported(*rsd.rsdDb()));
    // An empty tree is no failure: its count is 0, and only a negative count is refused.
    if (!tree->rows || tree->count < 0)
        return {Kind::AnimalsUnreadable, StoreError(), QString(), {readFailureReason(rsd.error())}};
    return {};
}

QString selectRsdExported(sql::Database& db)
{
    QStringList wanted;
    // fatherId and motherId each serve two headings but are selected once, so the 20 entries give
    // 18 columns.
    for (const RsdExportColumn& c : kRsdExportColumns)
        if (!wanted.contains(QString::fromLatin1(c.column))) wanted << QString::fromLatin1(c.column);
    wanted << QStringLiteral("ps") << QStringLiteral("pd");
    for (int n = 1; n <= kCustomFieldCount; ++n) wanted << customColumn(n);

    // Prepared only to learn which columns exist; naming an absent one would make the whole SELECT
    // fail.
    const sql::Statement all(db, QStringLiteral("SELECT * FROM tree "));
    QStringList present;
    for (const QString& column : wanted)
        if (all.columnIndex(column) >= 0) present << column;
    // Still yields one row per animal, so the number of lines holds even when no field can be
    // filled.
    if (present.isEmpty()) return QStringLiteral("SELECT NULL FROM tree ");
    return QStringLiteral("SELECT ") + present.join(QStringLiteral(", ")) + QStringLiteral(" FROM tree ");
}

QStringList rsdExportHeadings(RsdDatabase& rsd)
{
    QStringList headings;
    for (const RsdExportColumn& c : kRsdExportColumns) headings << QString::fromLatin1(c.heading);
    for (int n = 1; n <= kCustomFieldCount; ++n) {
        const QString stored = rsd.customHeading(customColumn(n));
        // A custom field 3 named "DOB" would come back as the date of birth, so it is headed
        // "customfield3".
        const bool usable = !stored.trimmed().isEmpty() && !importsAsOtherField(stored, n);
        headings << (usable ? stored : QStringLiteral("customfield%1").arg(n));
    }
    return headings;
}

RsdExportFields::RsdExportFields(const RecordSet& tree)
{
    // Fields 0 to 19 are the tree columns and custom field 1 is field 20; kind() relies on this
    // split.
    for (const RsdExportColumn& c : kRsdExportColumns) columns_ << tree.fieldIndex(QString::fromLatin1(c.column));
    for (int n = 1; n <= kCustomFieldCount; ++n) columns_ << tree.fieldIndex(customColumn(n));
    father_ = tree.fieldIndex(QStringLiteral("fatherId"));
    mother_ = tree.fieldIndex(QStringLiteral("motherId"));
    fatherName_ = tree.fieldIndex(QStringLiteral("ps"));
    motherName_ = tree.fieldIndex(QStringLiteral("pd"));
}

RsdExportColumn::Kind RsdExportFields::kind(int i)
{
    return i < int(kRsdExportColumns.size()) ? kRsdExportColumns[size_t(i)].kind : RsdExportColumn::Text;
}

QString RsdExportFields::parentName(const RecordSet& tree, RsdExportColumn::Kind parent,
                                    const AnimalNames& names) const
{
    const bool father = parent == RsdExportColumn::Father;
    const int storedColumn = father ? fatherName_ : motherName_;
    const QString stored = storedColumn >= 0 ? tree.value(storedColumn) : nonNull(QString());
    const std::optional<qint64> id = linkedId(tree, father ? father_ : mother_);
    if (!id) return stored;
    // The stored name stays where it is the linked animal's, with or
    // without a title before it (the import keeps it so again); a stale
    // one gives way to the animal's name.
    const QString linked = names.nameFor(*id);
    // With the linked name "Rex", a stored "Ch. Rex" stays, but "Max" and "Trex" both become
    // "Rex": the space in the test keeps a mere word ending from passing as a title.
    if (linked.isEmpty() || stored == linked || stored.endsWith(QLatin1Char(' ') + linked)) return stored.isEmpty() ? linked : stored;
    return linked;
}

QString RsdExportFields::parentId(const RecordSet& tree, RsdExportColumn::Kind parentId,
                                  const AnimalNames& names) const
{
    const int column = parentId == RsdExportColumn::FatherId ? father_ : mother_;
    // Only a NULL in a column that exists means no parent. Where some animal's oldId is "1",
    // writing "1" would point to that animal, so the field stays empty.
    if (column >= 0 && tree.isNull(column))
        return names.someOldIdIsOne() ? nonNull(QString()) : QStringLiteral("1");
    const std::optional<qint64> id = linkedId(tree, column);
    return id ? nonNull(names.uniqueOldIdFor(*id)) : nonNull(QString());
}

}  // namespace pedimora
