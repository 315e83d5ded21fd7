#include "convert/cav_to_csv.h"

#include "domain/interaction.h"
#include "domain/progress.h"
#include "domain/run_messages.h"
#include "domain/store_messages.h"
#include "domain/waiting.h"
#include "stores/cav_database.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace pedimora {

namespace {

const char* const kHeading = "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHERID,MOTHERID,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME";

// The tree columns of a data line; the parent ids sit between Notes and Cage.
constexpr std::array<const char*, 6> kBeforeParents{"name", "Colour", "Breed", "Sex", "DOB", "Notes"};
constexpr std::array<const char*, 5> kAfterParents{"Cage", "Tag", "Prefix", "Suffix", "CallName"};

// One animal, held until every name is known: the text before and after
// the two parent ids, and the parents' names as stored.
struct PendingLine {
    QString before;
    QString father;
    QString mother;
    QString after;
};

ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            QStringList* notes)
{
    odbc::Connection cav;
    if (!openCavSource(cav, request.settings, request.sourcePath, ui)) return ConversionResult::failed();
    if (!confirmOverwrite(request.destinationPath, ui)) return ConversionResult::failed();
    const QString label = QStringLiteral("Converting data table - TREE");
    const QString closing = closingTableText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel stops
    // that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    if (!waitFor(ui, {label, [&] { cav.cancel(); }}, [&] {
            total = getODBCrecords(cav, QStringLiteral("tree"));
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) {
        ui.message(QStringLiteral("The animals could not be read from this database.\r\n\r\n%1").arg(tree.lastError().message()));
        return ConversionResult::failed();
    }

    // The column mapping is worked out once; columns are read in increasing
    // order, as forward-only drivers need.
    QList<int> before, after;
    for (const char* c : kBeforeParents) before << tree.columnIndex(QString::fromLatin1(c));
    for (const char* c : kAfterParents) after << tree.columnIndex(QString::fromLatin1(c));
    const int idColumn = tree.columnIndex(QStringLiteral("id"));
    const int nameColumn = before.first();
    const int fatherColumn = tree.columnIndex(QStringLiteral("ps"));
    const int motherColumn = tree.columnIndex(QStringLiteral("pd"));
    QList<int> readOrder = before + after;
    readOrder << idColumn << fatherColumn << motherColumn;
    readOrder.removeAll(-1);
    std::sort(readOrder.begin(), readOrder.end());
    readOrder.erase(std::unique(readOrder.begin(), readOrder.end()), readOrder.end());

    // The "$" rule is decided per field, so a name cannot change a price in
    // another column.
    auto field = [](const QString& value) { return rpa(fieldText(value)); };

    CavNameIndex names;
    QList<PendingLine> lines;
    int i = 0;
    Progress progress(ui, total);
    for (;;) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error) {
            ui.message(QStringLiteral("Reading the animals failed after %1 records:\r\n%2").arg(i).arg(tree.lastError().message()));
            return ConversionResult::failed();
        }
        if (f == odbc::Statement::Fetch::Done) break;
        if (i % 5 == 0 && progress.due())
            progress.show(QStringLiteral("%1\r\nRecord: %2 of %3").arg(label).arg(i).arg(total), i);
        const QString id = tree.value(idColumn).text;
        for (int column : readOrder) {
            const odbc::Value v = tree.value(column);
            if (v.issue != odbc::Value::Issue::None)
                notes->append(valueIssueText(QStringLiteral("tree"), id, tree.columnName(column), v));
        }
        const QString name = tree.value(nameColumn).text;
        names.add(id, name);

        PendingLine line;
        for (int column : before) line.before += field(tree.value(column).text) + QLatin1Char(',');
        for (int c = 0; c < after.size(); ++c) {
            if (c > 0) line.after += QLatin1Char(',');
            line.after += field(tree.value(after[c]).text);
        }
        line.father = tree.value(fatherColumn).text;
        line.mother = tree.value(motherColumn).text;
        lines.append(std::move(line));
        ++i;
        // Nothing is written before the last row, so a cancel leaves no file.
        if (progress.cancelled()) {
            closeBeside(tree, ui, closing);
            return ConversionResult::cancelled();
        }
    }
    // The driver frees its copy of the table here.
    if (!closeBeside(tree, ui, closing)) return ConversionResult::cancelled();

    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        ui.message(writeFailedText(request.destinationPath, out->error().message));
        return ConversionResult::failed();
    };
    if (!out->open()) return writeFailed();
    state.output = out;
    QByteArray buffer = (QString::fromLatin1(kHeading) + kEol).toUtf8();
    Progress writing(ui, lines.size());
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const PendingLine& line = lines[n];
        if (n % 5 == 0 && writing.due())
            writing.show(QStringLiteral("Writing the file\r\nRecord: %1 of %2").arg(n).arg(lines.size()), n);
        // Parents by their stored names, unchanged: a name with a comma
        // still finds its animal.
        const QString text = line.before + names.idFor(line.father) + QLatin1Char(',') + names.idFor(line.mother)
                             + QLatin1Char(',') + line.after + kEol;
        buffer += text.toUtf8();
        // Freed as written, not all at once after the last line.
        lines[n] = PendingLine();
        if (buffer.size() > (1 << 20)) {
            if (!out->write(buffer)) return writeFailed();
            buffer.clear();
        }
        if (writing.cancelled()) {
            // Kept as it is should the person keep the incomplete file.
            out->write(buffer);
            return ConversionResult::cancelled();
        }
    }
    if (!out->write(buffer)) return writeFailed();
    bool cancelled = false;
    const bool saved = saveBeside(
        ui, QStringLiteral("Saving the file"),
        [&] {
            const bool committed = out->commit();
            // A million names take seconds to free (the allocator merges
            // their blocks): here too, not on the window's thread.
            names = CavNameIndex();
            lines = QList<PendingLine>();
            return committed;
        },
        &cancelled);
    if (cancelled) return ConversionResult::cancelled();
    if (!saved) return writeFailed();
    return ConversionResult::completed();
}

}  // namespace

ConversionResult convertCavToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    ui.progressShow();
    QStringList notes;
    ConversionResult result = exportTree(request, state, ui, &notes);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    ui.progressClose();
    if (result.status == ConversionResult::Status::Completed) {
        ui.message(QStringLiteral("Export completed"));
        if (!notes.isEmpty())
            ui.message(QStringLiteral("%1 values could not be exported as stored:\r\n%2").arg(notes.size()).arg(summaryLines(notes)));
        result.valuesChanged.noteAll(notes);
    }
    return result;
}

}  // namespace pedimora
