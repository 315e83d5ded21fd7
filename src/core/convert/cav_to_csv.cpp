#include "convert/cav_to_csv.h"

#include "convert/csv_export.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/progress_words.h"
#include "convert/run_shares.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_name_index.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace pedimora {

namespace {

// The 13 columns, then the animal's id, which FATHERID and MOTHERID refer
// to, and its parents' names as stored (a parent that is no animal of the
// database has no id).
const char* const kHeading =
    "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHERID,MOTHERID,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME,ID,FATHER,MOTHER";

// The tree columns of a data line; the parent ids sit between Notes and Cage.
constexpr std::array<const char*, 6> kBeforeParents{"name", "Colour", "Breed", "Sex", "DOB", "Notes"};
constexpr std::array<const char*, 5> kAfterParents{"Cage", "Tag", "Prefix", "Suffix", "CallName"};

// The animals, held until every name is known: the fields before and after
// each one's two parent ids (UTF-8, as they are written; those after end with
// its id and its parents' names) and its parents' names as stored, for
// looking their ids up, each kind side by side in one buffer. A million
// animals are a few blocks of memory, freed at once; four million strings
// took seconds to free.
class HeldLines {
public:
    void add(QByteArrayView before, const QString& father, const QString& mother, QByteArrayView after)
    {
        text_.append(before.data(), size_t(before.size()));
        const qsizetype beforeEnd = qsizetype(text_.size());
        text_.append(after.data(), size_t(after.size()));
        names_ += father;
        const qsizetype fatherEnd = names_.size();
        names_ += mother;
        ends_.push_back({beforeEnd, qsizetype(text_.size()), fatherEnd, names_.size()});
    }
    qsizetype size() const { return qsizetype(ends_.size()); }
    struct Line {
        QByteArrayView before, after;
        QStringView father, mother;
    };
    Line line(qsizetype n) const
    {
        const Ends& e = ends_[size_t(n)];
        const qsizetype text = n > 0 ? ends_[size_t(n) - 1].after : 0;
        const qsizetype names = n > 0 ? ends_[size_t(n) - 1].mother : 0;
        return {QByteArrayView(text_.data() + text, e.before - text),
                QByteArrayView(text_.data() + e.before, e.after - e.before),
                QStringView(names_).sliced(names, e.father - names), QStringView(names_).sliced(e.father, e.mother - e.father)};
    }

private:
    struct Ends {
        qsizetype before, after, father, mother;
    };
    std::string text_;
    QString names_;
    std::vector<Ends> ends_;
};

// Where the fields sit in the selection, worked out once; columns are read
// in increasing order, as forward-only drivers need.
struct TreeColumns {
    explicit TreeColumns(const odbc::Statement& tree)
    {
        for (const char* c : kBeforeParents) before << tree.columnIndex(QString::fromLatin1(c));
        for (const char* c : kAfterParents) after << tree.columnIndex(QString::fromLatin1(c));
        id = tree.columnIndex(QStringLiteral("id"));
        name = before.first();
        father = tree.columnIndex(QStringLiteral("ps"));
        mother = tree.columnIndex(QStringLiteral("pd"));
        afterParents = after;
        afterParents << id << father << mother;
        readOrder = before + afterParents;
        readOrder.removeAll(-1);
        std::sort(readOrder.begin(), readOrder.end());
        readOrder.erase(std::unique(readOrder.begin(), readOrder.end()), readOrder.end());
    }
    // after, then the id and the parents' names
    QList<int> before, after, afterParents, readOrder;
    int id, name, father, mother;
};

// The fields of columns in their written form, with commas between them.
QByteArray writtenFields(odbc::Statement& tree, const QList<int>& columns)
{
    QByteArray text;
    for (int c = 0; c < columns.size(); ++c) {
        if (c > 0) text += ',';
        appendExportField(text, tree.value(columns[c]).text);
    }
    return text;
}

// Holds the animal at the statement's row and its name, noting each value
// the driver could not give as stored.
void holdAnimal(odbc::Statement& tree, const TreeColumns& columns, CavNameIndex& names, HeldLines& lines,
                QStringList* notes)
{
    const QString id = tree.value(columns.id).text;
    for (int column : columns.readOrder) {
        const odbc::Value v = tree.value(column);
        if (v.issue != odbc::Value::Issue::None)
            notes->append(valueIssueText(QStringLiteral("tree"), id, tree.columnName(column), v));
    }
    names.add(id, tree.value(columns.name).text);
    const QByteArray before = writtenFields(tree, columns.before);
    const QByteArray after = writtenFields(tree, columns.afterParents);
    lines.add(before, tree.value(columns.father).text, tree.value(columns.mother).text, after);
}

// Writes the held animals with their parents' ids, then saves the file.
ConversionResult writeExport(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                             const CavNameIndex& names, const HeldLines& lines)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, request.destinationPath,
                                            {out->error().detail});
    };
    if (!out->open()) return writeFailed();
    state.output = out;
    Progress writing(ui, ProgressStep::WritingAnimals, lines.size());
    CsvExportWriter csv(*out, writing, 5);
    csv.heading(QString::fromLatin1(kHeading).split(QLatin1Char(',')));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const HeldLines::Line line = lines.line(n);
        csv.beginLine();
        // Parents by their stored names, unchanged: a name with a comma
        // still finds its animal.
        csv.writtenFields(line.before);
        csv.writtenFields(names.idFor(line.father.toString()).toUtf8());
        csv.writtenFields(names.idFor(line.mother.toString()).toUtf8());
        csv.writtenFields(line.after);
        switch (csv.endLine()) {
        case CsvExportWriter::LineEnd::Next: break;
        case CsvExportWriter::LineEnd::WriteFailed: return writeFailed();
        case CsvExportWriter::LineEnd::Cancelled: return ConversionResult::cancelled();
        }
    }
    if (!csv.flush()) return writeFailed();
    const Progress saving(ui, ProgressStep::Saving, -1);
    switch (saveBeside(ui, QStringLiteral("Saving the file"), [&] { return out->commit(); })) {
    case Saved::Done: break;
    case Saved::Skipped: return ConversionResult::cancelled();
    case Saved::Failed: return writeFailed();
    }
    return ConversionResult::completed();
}

ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            QStringList* notes)
{
    using Failure = ConversionFailure::Kind;
    CavDatabase source(request.settings);
    if (!source.openForReading(request.sourcePath) || !source.hasTable(QStringLiteral("tree")))
        return ConversionResult::failedWith(Failure::CavNotOpened, source.error());
    odbc::Connection& cav = source.connection();
    if (const auto end = endUnlessYes(confirmOverwrite(request.destinationPath, ui))) return *end;
    const QString closing = closingReadingText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel stops
    // that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    Progress progress(ui, ProgressStep::ReadingAnimals, -1);
    if (!waitFor(ui, {readingTableText(QStringLiteral("tree")), [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(QStringLiteral("tree"));
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) return ConversionResult::failedWith(Failure::AnimalsUnreadable, QString(), {driverText(tree.error())});

    const TreeColumns columns(tree);
    CavNameIndex names;
    HeldLines lines;
    int i = 0;
    progress.setTotal(total - 1);  // the count is one more than the rows
    for (;;) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error)
            return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                                {QString::number(i), driverText(tree.error())});
        if (f == odbc::Statement::Fetch::Done) break;
        if (i % 5 == 0) showStep(progress, i);
        holdAnimal(tree, columns, names, lines, notes);
        ++i;
        // Nothing is written before the last row, so a cancel leaves no file.
        if (progress.cancelled()) {
            closeBeside(tree, ui, closing);
            return ConversionResult::cancelled();
        }
    }
    // The driver frees its copy of the table here.
    if (!closeBeside(tree, ui, closing)) return ConversionResult::cancelled();
    return writeExport(request, state, ui, names, lines);
}

}  // namespace

ConversionResult convertCavToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    RunPlan plan(ui, cavToCsvSteps());
    ui.progressShow();
    QStringList notes;
    ConversionResult result = exportTree(request, state, ui, &notes);
    if (result.status == ConversionResult::Status::Cancelled) return result;
    if (result.status == ConversionResult::Status::Completed) plan.complete();
    ui.progressClose();
    if (result.status == ConversionResult::Status::Completed) {
        if (!notes.isEmpty())
            result.summary << QStringLiteral("%1 values could not be exported as stored:\r\n%2").arg(notes.size()).arg(summaryLines(notes));
        result.valuesChanged.noteAll(notes);
    }
    return result;
}

}  // namespace pedimora
