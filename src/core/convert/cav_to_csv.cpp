#include "convert/cav_to_csv.h"

#include "run/interaction.h"
#include "run/progress.h"
#include "domain/messages.h"
#include "run/waiting.h"
#include "stores/cav_database.h"
#include "stores/cav_name_index.h"
#include "stores/field_format.h"
#include "stores/output_file.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace pedimora {

namespace {

const char* const kHeading = "NAME,COLOR,BREED,SEX,DOB,NOTES,FATHERID,MOTHERID,CAGE NO.,TAG/REG.,PREFIX,SUFFIX,CALL NAME";

// The tree columns of a data line; the parent ids sit between Notes and Cage.
constexpr std::array<const char*, 6> kBeforeParents{"name", "Colour", "Breed", "Sex", "DOB", "Notes"};
constexpr std::array<const char*, 5> kAfterParents{"Cage", "Tag", "Prefix", "Suffix", "CallName"};

// The animals, held until every name is known: the text before and after
// each one's two parent ids (UTF-8, as it is written) and its parents' names
// as stored, each kind side by side in one buffer. A million animals are a
// few blocks of memory, freed at once; four million strings took seconds
// to free.
class HeldLines {
public:
    void add(const QString& before, const QString& father, const QString& mother, const QString& after)
    {
        auto append = [this](const QString& piece) {
            const QByteArray utf8 = piece.toUtf8();
            text_.append(utf8.constData(), size_t(utf8.size()));
        };
        append(before);
        const qsizetype beforeEnd = qsizetype(text_.size());
        append(after);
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

ConversionResult exportTree(const ConversionRequest& request, ConversionState& state, Interaction& ui,
                            QStringList* notes)
{
    using Failure = ConversionFailure::Kind;
    CavDatabase source(request.settings);
    if (!source.openForReading(request.sourcePath) || !source.hasTable(QStringLiteral("tree")))
        return ConversionResult::failedWith(Failure::CavNotOpened, source.error());
    odbc::Connection& cav = source.connection();
    switch (confirmOverwrite(request.destinationPath, ui)) {
    case Answer::Yes: break;
    case Answer::No: return ConversionResult::failed();
    case Answer::Unanswered: return ConversionResult::unanswered();
    }
    const QString label = QStringLiteral("Converting data table - TREE");
    const QString closing = closingTableText(QStringLiteral("tree"));
    // The driver may read the whole table before the first row: Cancel stops
    // that read.
    qint64 total = -1;
    odbc::Statement tree(cav);
    bool selected = false;
    if (!waitFor(ui, {label, [&] { cav.cancel(); }}, [&] {
            total = source.countRowsPlusOne(QStringLiteral("tree"));
            selected = total >= 0 && tree.execDirect(QStringLiteral("SELECT * FROM tree"));
        }))
        return ConversionResult::cancelled();
    if (!selected) return ConversionResult::failedWith(Failure::AnimalsUnreadable, QString(), {driverText(tree.error())});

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
    HeldLines lines;
    int i = 0;
    Progress progress(ui, total);
    for (;;) {
        const odbc::Statement::Fetch f = tree.fetch();
        if (f == odbc::Statement::Fetch::Error)
            return ConversionResult::failedWith(Failure::ReadingStopped, QString(),
                                                {QString::number(i), driverText(tree.error())});
        if (f == odbc::Statement::Fetch::Done) break;
        if (i % 5 == 0 && progress.due())
            progress.show(recordProgressText(label, i, total), i);
        const QString id = tree.value(idColumn).text;
        for (int column : readOrder) {
            const odbc::Value v = tree.value(column);
            if (v.issue != odbc::Value::Issue::None)
                notes->append(valueIssueText(QStringLiteral("tree"), id, tree.columnName(column), v));
        }
        const QString name = tree.value(nameColumn).text;
        names.add(id, name);

        QString textBefore, textAfter;
        for (int column : before) textBefore += field(tree.value(column).text) + QLatin1Char(',');
        for (int c = 0; c < after.size(); ++c) {
            if (c > 0) textAfter += QLatin1Char(',');
            textAfter += field(tree.value(after[c]).text);
        }
        lines.add(textBefore, tree.value(fatherColumn).text, tree.value(motherColumn).text, textAfter);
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
        return ConversionResult::failedWith(Failure::WriteFailed, request.destinationPath, {out->error().detail});
    };
    if (!out->open()) return writeFailed();
    state.output = out;
    const QByteArray eol = QString(kEol).toUtf8();
    QByteArray buffer = QString::fromLatin1(kHeading).toUtf8() + eol;
    Progress writing(ui, lines.size());
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const HeldLines::Line line = lines.line(n);
        if (n % 5 == 0 && writing.due())
            writing.show(recordProgressText(QStringLiteral("Writing the file"), n, lines.size()), n);
        // Parents by their stored names, unchanged: a name with a comma
        // still finds its animal.
        buffer += line.before;
        buffer += names.idFor(line.father.toString()).toUtf8();
        buffer += ',';
        buffer += names.idFor(line.mother.toString()).toUtf8();
        buffer += ',';
        buffer += line.after;
        buffer += eol;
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
    switch (saveBeside(ui, QStringLiteral("Saving the file"), [&] { return out->commit(); })) {
    case Saved::Done: break;
    case Saved::Skipped: return ConversionResult::cancelled();
    case Saved::Failed: return writeFailed();
    }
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
        if (!notes.isEmpty())
            result.summary << QStringLiteral("%1 values could not be exported as stored:\r\n%2").arg(notes.size()).arg(summaryLines(notes));
        result.valuesChanged.noteAll(notes);
    }
    return result;
}

}  // namespace pedimora
