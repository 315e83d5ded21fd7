#include "convert/cav_to_csv.h"

#include "convert/cav_tree_reading.h"
#include "convert/run_shares.h"
#include "domain/progress_words.h"
#include "convert/csv_export.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_name_index.h"
#include "stores/output_file.h"

#include <string>
#include <vector>

namespace pedimora {

namespace {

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

// The fields of columns of a row in their written form, with commas between
// them.
QByteArray writtenFields(const CavTreeRow& row, std::initializer_list<CavTree::Column> columns)
{
    QByteArray text;
    bool first = true;
    for (CavTree::Column c : columns) {
        if (!first) text += ',';
        first = false;
        appendExportField(text, row[size_t(c)]);
    }
    return text;
}

void holdAnimal(const CavTreeRow& row, CavNameIndex& names, HeldLines& lines)
{
    names.add(row[CavTree::Id], row[CavTree::Name]);
    const QByteArray before = writtenFields(row, {CavTree::Name, CavTree::Colour, CavTree::Breed, CavTree::Sex, CavTree::Dob, CavTree::Notes});
    const QByteArray after = writtenFields(row, {CavTree::Cage, CavTree::Tag, CavTree::Prefix, CavTree::Suffix, CavTree::CallName, CavTree::Id, CavTree::Father, CavTree::Mother});
    lines.add(before, row[CavTree::Father], row[CavTree::Mother], after);
}

// Writes the held animals with their parents' ids, then saves the file.
ConversionResult writeExport(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                             const CavNameIndex& names, const HeldLines& lines)
{
    auto out = std::make_shared<OutputFile>(request.destinationPath);
    auto writeFailed = [&] {
        return ConversionResult::failedWith(ConversionFailure::Kind::WriteFailed, out->error(), request.destinationPath);
    };
    if (!out->open()) return writeFailed();
    state.output = out;
    Progress writing(ui, ProgressStep::WritingAnimals, lines.size());
    CsvExportWriter csv(*out, writing, 5);
    csv.heading(cavExportHeadings());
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
    switch (saveBeside(ui, savingFileWords(), [&] { return out->commit(); })) {
    case Saved::Done: break;
    case Saved::Skipped: return ConversionResult::cancelled();
    case Saved::Failed: return writeFailed();
    }
    return ConversionResult::completed();
}

}  // namespace

ConversionResult convertCavToCsv(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    CavNameIndex names;
    HeldLines lines;
    return exportCavTree(
        request, ui, cavToCsvSteps(), [&](const CavTreeRow& row) { holdAnimal(row, names, lines); },
        [&] { return writeExport(request, state, ui, names, lines); });
}

}  // namespace pedimora
