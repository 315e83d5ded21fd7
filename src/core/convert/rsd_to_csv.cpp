#include "convert/rsd_to_csv.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/messages.h"
#include "domain/plain_id.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"

#include <QFile>

#include <array>

namespace pedimora {

namespace {

const char* const kHeading = "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHER,MOTHER,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,";

// The tree columns of the data line, in order; the parents sit between
// Notes and Cage.
constexpr std::array<const char*, 6> kBeforeParents{"name", "Colour", "Breed", "Sex", "DOB", "Notes"};
constexpr std::array<const char*, 5> kAfterParents{"Cage", "Tag", "Prefix", "Suffix", "CallName"};

// The columns the export reads, in a select list of those the table has:
// reading only these is faster than "SELECT *" over the 56 columns, and a
// missing column still gives empty fields.
QString selectExported(sql::Database& db)
{
    QStringList wanted;
    for (const char* c : kBeforeParents) wanted << QString::fromLatin1(c);
    wanted << QStringLiteral("fatherId") << QStringLiteral("motherId");
    for (const char* c : kAfterParents) wanted << QString::fromLatin1(c);
    for (int i = 1; i <= 15; ++i) wanted << QStringLiteral("CustomField%1").arg(i);

    const sql::Statement all(db, QStringLiteral("SELECT * FROM tree "));
    QStringList present;
    for (const QString& column : wanted)
        if (all.columnIndex(column) >= 0) present << column;
    if (present.isEmpty()) return QStringLiteral("SELECT NULL FROM tree ");
    return QStringLiteral("SELECT ") + present.join(QStringLiteral(", ")) + QStringLiteral(" FROM tree ");
}


// A byte that fieldText and rpa keep as it is, in a field that is all such
// bytes: ASCII other than NUL and the characters they change.
bool isPlainByte(char c)
{
    return static_cast<signed char>(c) > 0 && c != ',' && c != '\r' && c != '\n' && c != ':' && c != '`' && c != '$';
}

bool isPlainAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (!isPlainByte(c)) return false;
    return true;
}

// Writes the export; returns Completed, Failed (with why) or Cancelled.
ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    using Failure = ConversionFailure::Kind;
    RsdDatabase rsd(request.settings);
    if (!rsd.openForReading(request.sourcePath)) return ConversionResult::failedWith(Failure::RsdNotOpened, rsd.error());
    if (!rsd.rsdDb()->hasTable(QStringLiteral("tree"))) return ConversionResult::failedWith(Failure::NotRsd);
    const qint64 n = countRows(*rsd.rsdDb(), QStringLiteral("tree"));
    auto tree = rsd.select(selectExported(*rsd.rsdDb()));
    if (!tree || n < 0) return ConversionResult::failedWith(Failure::AnimalsUnreadable);

    switch (confirmOverwrite(request.destinationPath, ui)) {
    case Answer::Yes: break;
    case Answer::No: return ConversionResult::failed();
    case Answer::Unanswered: return ConversionResult::unanswered();
    }
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        return ConversionResult::failedWith(Failure::WriteFailed, request.destinationPath, {out->error().detail});
    };
    if (!out->open()) return writeFailed();
    state.output = out;

    QString heading = QString::fromLatin1(kHeading);
    for (int i = 1; i <= 15; ++i) {
        if (i > 1) heading += QLatin1Char(',');
        heading += rsd.customHeading(QStringLiteral("CustomField%1").arg(i));
    }
    QByteArray buffer = (heading + kEol).toUtf8();

    // Every parent name comes from one read of the ids and names.
    Progress progress(ui, n);
    bool cancelled = false;
    const AnimalNames names(*rsd.rsdDb(), readingStop(progress, QStringLiteral("names of the animals"), n, &cancelled));
    if (cancelled) {
        out->write(buffer);
        return ConversionResult::cancelled();
    }
    QList<int> before, after, custom;
    for (const char* c : kBeforeParents) before << tree->fieldIndex(QString::fromLatin1(c));
    for (const char* c : kAfterParents) after << tree->fieldIndex(QString::fromLatin1(c));
    for (int i = 1; i <= 15; ++i) custom << tree->fieldIndex(QStringLiteral("CustomField%1").arg(i));
    const int fatherColumn = tree->fieldIndex(QStringLiteral("fatherId"));
    const int motherColumn = tree->fieldIndex(QStringLiteral("motherId"));

    // The "$" rule is decided per field, so a name cannot change a price in
    // another column. Nearly every field is plain ASCII, which fieldText and
    // rpa leave as it is: those bytes go out unchanged, without a QString.
    auto field = [&buffer](const QString& value) { buffer += rpa(fieldText(value)).toUtf8(); };
    auto fieldAt = [&](int column) {
        const QByteArrayView raw = tree->utf8(column);
        if (isPlainAscii(raw)) buffer.append(raw);
        else field(tree->value(column));
    };
    auto parent = [&](int column) {
        const QByteArrayView raw = tree->utf8(column);
        const std::optional<qint64> id = plainIdValue(raw);  // as nearly every tree holds it, without a QString
        const QString name = id ? names.nameFor(*id) : names.nameFor(tree->value(column));
        bool plain = true;
        for (QChar c : name) plain = plain && c.unicode() < 0x80 && isPlainByte(char(c.unicode()));
        if (plain) {
            for (QChar c : name) buffer.append(char(c.unicode()));
        } else {
            field(name);
        }
    };

    int i = 0;
    while (!tree->atEnd()) {
        if (i % 50 == 0 && progress.due())
            progress.show(recordProgressText(QStringLiteral("Converting data table - TREE"), i, n), i);
        for (int column : before) {
            fieldAt(column);
            buffer += ',';
        }
        parent(fatherColumn);
        buffer += ',';
        parent(motherColumn);
        buffer += ',';
        for (int column : after) {
            fieldAt(column);
            buffer += ',';
        }
        for (int c = 0; c < custom.size(); ++c) {
            if (c > 0) buffer += ',';
            fieldAt(custom[c]);
        }
        buffer += "\r\n";
        if (buffer.size() > (1 << 20)) {
            if (!out->write(buffer)) return writeFailed();
            buffer.clear();
        }
        tree->moveNext();
        ++i;
        if (progress.cancelled()) {
            // Kept as it is should the person keep the incomplete file.
            out->write(buffer);
            return ConversionResult::cancelled();
        }
    }
    if (tree->failed())
        return ConversionResult::failedWith(Failure::ReadingStopped, QString(), {QString::number(i), tree->error().detail});
    tree.reset();
    if (!out->write(buffer) || !out->commit()) return writeFailed();
    return ConversionResult::completed();
}

}  // namespace

ConversionResult convertRsdToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    ui.progressShow();
    const ConversionResult result = exportTree(request, state, ui);
    if (result.status != ConversionResult::Status::Cancelled) ui.progressClose();
    return result;
}

}  // namespace pedimora
