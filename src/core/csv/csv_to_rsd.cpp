#include "csv/csv_to_rsd.h"

#include "csv/csv_grid.h"
#include "csv/csv_reader.h"
#include "csv/findings.h"
#include "csv/headings.h"
#include "domain/interaction.h"
#include "domain/name_search.h"
#include "domain/normalise.h"
#include "domain/pedigree.h"
#include "domain/progress.h"
#include "domain/run_messages.h"
#include "domain/store_messages.h"
#include "stores/field_format.h"
#include "stores/output_file.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>
#include <thread>
#include <memory>
#include <vector>

namespace pedimora {

namespace {



// What a stored tree row holds, in the order the fields are set; each with
// the import field that fills it and how its cell is turned into the value.
enum class Form { Unchanged, Stored, Date, Dob };
struct TreeColumn {
    const char* column;
    ImportField field;
    Form form;
};
// Sex, fatherId, motherId, ps and pd come from the pedigree steps instead.
constexpr std::array<TreeColumn, 15> kPlainColumns{{
    {"name", ImportField::Name, Form::Stored},
    {"colour", ImportField::Colour, Form::Stored},
    {"breed", ImportField::Breed, Form::Stored},
    {"DOB", ImportField::Dob, Form::Dob},
    {"oldId", ImportField::OldId, Form::Unchanged},
    {"tag", ImportField::Tag, Form::Unchanged},
    {"prefix", ImportField::Prefix, Form::Unchanged},
    {"suffix", ImportField::Suffix, Form::Unchanged},
    {"callname", ImportField::CallName, Form::Unchanged},
    {"health", ImportField::Health, Form::Stored},
    {"cage", ImportField::Cage, Form::Unchanged},
    {"notes", ImportField::Notes, Form::Stored},
    {"BoughtFrom", ImportField::BoughtFrom, Form::Stored},
    {"dateBought", ImportField::DateBought, Form::Date},
    {"purchasePrice", ImportField::PurchasePrice, Form::Unchanged},
}};

// One animal's pedigree values while the steps run in memory; everything
// else is read from the grid when the row is written.
struct HerdRow {
    QString fatherId;  // null: the file said "1", the column stays NULL
    QString motherId;
    QString ps;
    QString pd;
    QString sex;
    bool fatherLinked = false;  // fatherId now holds an id of this database
    bool motherLinked = false;
};

class Import {
public:
    Import(const QLocale& locale, Interaction& ui, const CsvGrid& grid, const ColumnMap& map)
        : ui_(ui), grid_(grid), map_(map), dates_(locale)
    {
    }

    QStringView cell(qsizetype line, ImportField field) const { return grid_.cell(line, map_.column(field)); }
    // Data line r (from 1) is animal r, with id r in the new database.
    QString storedName(size_t row) const { return rma(cell(qsizetype(row) + 1, ImportField::Name).toString()); }

    qsizetype countRecords() const
    {
        return grid_.lineCount() - 1;
    }

    bool buildRows(qsizetype count);
    // The parent names from ids and the name search, computed on a second
    // thread while this one turns the other values into their stored bytes:
    // the two read the grid and write nothing the other reads.
    void computePedigreeAndEncode();
    // The parent-names step as the person sees it: progress and yield points.
    bool showParentNames();
    bool linkParents(Parent parent);
    bool inferSexes();
    // Writes every row into rsdDb (inside the caller's transaction); false
    // when the database failed (said) or the person cancelled (*cancelled).
    bool writeRows(const std::shared_ptr<sql::Database>& rsdDb, bool* cancelled);

    int leftOut() const { return int(leftOutLines_.size()); }
    ImportFindings& findings() { return findings_; }
    const QList<qsizetype>& leftOutLines() const { return leftOutLines_; }

private:
    void fillParentNames();
    // Searches the fathers' and the mothers' names in one read of the herd.
    void searchParentNames();
    void encodeRows();
    const QHash<QString, std::vector<size_t>>& rowsByOldId();

    Interaction& ui_;
    const CsvGrid& grid_;
    const ColumnMap& map_;
    DateReader dates_;
    std::vector<HerdRow> rows_;
    QHash<QString, std::vector<size_t>> byOldId_;
    bool byOldIdMade_ = false;
    ParentLinker linker_;
    std::vector<int> fatherHandles_;  // per row: search handle, -1 not searched, -2 no name
    std::vector<int> motherHandles_;
    // The stored UTF-8 of every row's plain and custom columns, one after
    // another, for the fields that have a column; one length per value.
    std::vector<std::pair<ImportField, Form>> encodedFields_;
    QByteArray encoded_;
    std::vector<quint32> valueSizes_;
    QList<qsizetype> leftOutLines_;
    // Dates are noted by the encoding (this thread), links by the linking
    // steps after the worker has ended.
    ImportFindings findings_;
};

bool Import::buildRows(qsizetype count)
{
    rows_.resize(size_t(count));
    QHash<QString, QString> sexes;  // a herd uses a handful of sex words
    Progress progress(ui_, -1);
    for (qsizetype r = 1; r <= count; ++r) {
        HerdRow& row = rows_[size_t(r - 1)];
        const QString word = cell(r, ImportField::Sex).toString();
        auto sex = sexes.constFind(word);
        if (sex == sexes.constEnd()) sex = sexes.insert(word, convertSex(word));
        row.sex = *sex;
        const QStringView father = cell(r, ImportField::FatherId);
        const QStringView mother = cell(r, ImportField::MotherId);
        if (father != QLatin1String("1")) row.fatherId = nonNull(father);
        if (mother != QLatin1String("1")) row.motherId = nonNull(mother);
        row.ps = rma(nonNull(cell(r, ImportField::FatherName)));
        row.pd = rma(nonNull(cell(r, ImportField::MotherName)));
        if (cell(r, ImportField::Name).isEmpty()) findings_.unnamed.note(rowLabel(grid_.fileRow(r), {}));
        if (r % 20 == 0 && progress.due()) showRecordProgress(ui_, cell(r, ImportField::Name), r);
        if (progress.cancelled()) return false;
    }
    return true;
}

const QHash<QString, std::vector<size_t>>& Import::rowsByOldId()
{
    if (!byOldIdMade_) {
        byOldIdMade_ = true;
        byOldId_.reserve(qsizetype(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i)
            byOldId_[rsdIdKey(cell(qsizetype(i) + 1, ImportField::OldId))].push_back(i);
    }
    return byOldId_;
}

// Each parent id names the first animal whose oldId equals it, compared as
// the database compares them; an id that names nobody leaves the name.
void Import::fillParentNames()
{
    // id -> first row with it: integers apart, as they are nearly all ids.
    QHash<qint64, qsizetype> firstByInteger;
    QHash<QString, qsizetype> firstByKey;
    bool anyParentId = false;
    for (const HerdRow& row : rows_) anyParentId = anyParentId || !row.fatherId.isEmpty() || !row.motherId.isEmpty();
    if (anyParentId) {
        firstByInteger.reserve(qsizetype(rows_.size()));
        for (size_t i = 0; i < rows_.size(); ++i) {
            const QStringView id = cell(qsizetype(i) + 1, ImportField::OldId);
            if (const auto n = rsdIdInteger(id)) {
                if (!firstByInteger.contains(*n)) firstByInteger.insert(*n, qsizetype(i));
            } else if (const QString key = rsdIdKey(id); !firstByKey.contains(key)) {
                firstByKey.insert(key, qsizetype(i));
            }
        }
    }
    auto lookup = [&](const QString& id) -> qsizetype {
        if (const auto n = rsdIdInteger(id)) return firstByInteger.value(*n, -1);
        return firstByKey.value(rsdIdKey(id), -1);
    };
    for (HerdRow& row : rows_) {
        if (!row.fatherId.isEmpty())
            if (const qsizetype parent = lookup(row.fatherId); parent >= 0) row.ps = storedName(size_t(parent));
        if (!row.motherId.isEmpty())
            if (const qsizetype parent = lookup(row.motherId); parent >= 0) row.pd = storedName(size_t(parent));
    }
}

bool Import::showParentNames()
{
    Progress progress(ui_, qint64(rows_.size()));
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (i % 20 == 0 && progress.due()) progress.show(idToNameProgressText(int(i)), qint64(i));
        if (progress.cancelled()) return false;
    }
    return true;
}

void Import::computePedigreeAndEncode()
{
    // Running out of memory on the second thread ends the run as it does on
    // this one, instead of aborting the program.
    std::exception_ptr failure;
    auto pedigree = [this, &failure] {
        try {
            fillParentNames();
            searchParentNames();
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::thread worker;
    try {
        worker = std::thread(pedigree);
    } catch (const std::system_error&) {
        pedigree();  // no second thread to be had: one after the other
    }
    try {
        encodeRows();
    } catch (...) {
        if (worker.joinable()) worker.join();
        throw;
    }
    if (worker.joinable()) worker.join();
    if (failure) std::rethrow_exception(failure);
}

void Import::encodeRows()
{
    // Only the fields that have a column: the others are the empty text,
    // written into the statement itself.
    encodedFields_.clear();
    for (const TreeColumn& c : kPlainColumns)
        if (map_.has(c.field)) encodedFields_.push_back({c.field, c.form});
    for (int n = 1; n <= kCustomFieldCount; ++n)
        if (map_.has(customField(n))) encodedFields_.push_back({customField(n), Form::Stored});
    encoded_.clear();
    encoded_.reserve(grid_.characterCount() + grid_.characterCount() / 8);
    valueSizes_.clear();
    valueSizes_.reserve(rows_.size() * encodedFields_.size());
    qsizetype used = 0;
    auto append = [&](QStringView text, bool stored) {
        const qsizetype need = used + text.size() * 3;
        if (need > encoded_.size()) encoded_.resize(qMax(need, encoded_.size() * 2 + (1 << 16)));
        char* out = encoded_.data() + used;
        QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        char* end = encoder.appendToBuffer(out, text);
        // rma: an apostrophe is one byte in UTF-8, so it is swapped in place.
        if (stored) std::replace(out, end, '\'', '`');
        used += end - out;
        // A value never nears 4 GB: the engine takes at most 1 GB.
        valueSizes_.push_back(quint32(end - out));
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        const qsizetype line = qsizetype(i) + 1;
        for (const auto& [field, form] : encodedFields_) {
            const QStringView text = cell(line, field);
            if (form == Form::Date) {
                append(convDisplayDateToSql(text.toString(), dates_), false);
            } else if (form == Form::Dob) {
                // Read in full (a time of day goes); what cannot be read is
                // stored empty and named after completion.
                QString value;
                if (!text.isEmpty()) {
                    if (const auto date = dates_.read(text.toString())) value = sqlDateText(*date);
                    else findings_.unreadableDates.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(line), cell(line, ImportField::Name)), text));
                }
                append(value, false);
            } else {
                append(text, form == Form::Stored);
            }
        }
    }
    encoded_.truncate(used);
}



// Every parent name goes to the animal that bears it, or else to the lowest
// id whose search text contains it. The names do not change while the two
// passes run, so both passes' names are searched together.
void Import::searchParentNames()
{
    fatherHandles_.assign(rows_.size(), -2);
    motherHandles_.assign(rows_.size(), -2);
    auto handle = [&](const QString& name) {
        if (name.isEmpty()) return -2;
        if (name.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0) return -1;
        return linker_.add(name);  // already in stored form
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        fatherHandles_[i] = handle(rows_[i].ps);
        motherHandles_[i] = handle(rows_[i].pd);
    }
    QString text, name;
    auto searchText = [&](size_t i) {
        // trim(prefix || ' ' || name), spaces only
        text = cell(qsizetype(i) + 1, ImportField::Prefix).toString();
        text += QLatin1Char(' ');
        const QStringView cellName = cell(qsizetype(i) + 1, ImportField::Name);
        name = cellName.contains(QLatin1Char('\'')) ? rma(cellName.toString()) : cellName.toString();
        text += name;
        qsizetype b = 0, e = text.size();
        while (b < e && text.at(b) == QLatin1Char(' ')) ++b;
        while (e > b && text.at(e - 1) == QLatin1Char(' ')) --e;
        return QStringView(text).mid(b, e - b);
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QStringView t = searchText(i);
        linker_.feedExact(qint64(i) + 1, t, name);
    }
    for (size_t i = 0; i < rows_.size(); ++i) {
        linker_.want(fatherHandles_[i], qint64(i) + 1);
        linker_.want(motherHandles_[i], qint64(i) + 1);
    }
    if (!linker_.substringWanted()) return;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (!linker_.feedSubstring(qint64(i) + 1, searchText(i))) break;
}

bool Import::linkParents(Parent parent)
{
    const bool father = parent == Parent::Father;
    const std::vector<int>& handles = father ? fatherHandles_ : motherHandles_;
    const QString idColumn = father ? QStringLiteral("fatherId") : QStringLiteral("motherId");
    const QString table = QStringLiteral("tree");
    int total = 0;
    for (int h : handles) total += h != -2;
    int linked = 0;
    Progress progress(ui_, total);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (handles[i] == -2) continue;  // rows without a name are not visited
        const ParentLinker::Link link = linker_.link(handles[i], qint64(i) + 1);
        const qint64 id = link.id;
        if (handles[i] >= 0) {
            const QString& name = father ? rows_[i].ps : rows_[i].pd;
            if (link.how == ParentLinker::How::Substring) findings_.bySubstring.note(QStringLiteral("%1: \"%2\" linked to \"%3\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), name, storedName(size_t(id - 1))));
            else if (link.how == ParentLinker::How::Exact) ++findings_.linkedExactly;
            else if (link.how == ParentLinker::How::None) findings_.unmatched.note(QStringLiteral("%1: \"%2\"").arg(rowLabel(grid_.fileRow(qsizetype(i) + 1), storedName(i)), name));
        }
        if (id >= 0) {
            (father ? rows_[i].fatherId : rows_[i].motherId) = QString::number(id);
            (father ? rows_[i].fatherLinked : rows_[i].motherLinked) = true;
            ++linked;
            if (linked % 20 == 0 && progress.due()) progress.show(linkedProgressText(linked, idColumn, table), linked);
        }
        if (progress.cancelled()) return false;
    }
    ui_.progressClose();
    return true;
}

// A parent linked by name is the animal with that id; a parent given by the
// file's id is every animal whose file id equals it. Row by row, so a later
// mother beats an earlier father.
bool Import::inferSexes()
{
    const auto& byOldId = rowsByOldId();
    Progress progress(ui_, qint64(rows_.size()));
    auto mark = [&](size_t i, const QString& parentId, bool linked, bool male) {
        if (parentId.isEmpty()) return;
        const QString sex = male ? QStringLiteral("male") : QStringLiteral("female");
        if (linked) {
            rows_[size_t(parentId.toLongLong() - 1)].sex = sex;
        } else if (auto match = byOldId.constFind(rsdIdKey(parentId)); match != byOldId.constEnd()) {
            for (size_t target : *match) rows_[target].sex = sex;
        }
        if (progress.due()) progress.show(foundSexProgressText(storedName(i), male), qint64(i));
    };
    for (size_t i = 0; i < rows_.size(); ++i) {
        mark(i, rows_[i].fatherId, rows_[i].fatherLinked, true);
        mark(i, rows_[i].motherId, rows_[i].motherLinked, false);
        if (progress.cancelled()) return false;
    }
    return true;
}

bool Import::writeRows(const std::shared_ptr<sql::Database>& rsdDb, bool* cancelled)
{
    *cancelled = false;
    // Values that come from the file are bound; a field without a column
    // is the constant empty text.
    QStringList columns, values;
    int parameter = 0;
    auto add = [&](const QString& column, bool bound) {
        columns << column;
        values << (bound ? QStringLiteral("?%1").arg(++parameter) : QStringLiteral("''"));
    };
    for (const TreeColumn& c : kPlainColumns) add(QString::fromLatin1(c.column), map_.has(c.field));
    for (int n = 1; n <= kCustomFieldCount; ++n) add(QStringLiteral("customfield%1").arg(n), map_.has(customField(n)));
    const int pedigree = parameter + 1;
    for (const char* column : {"sex", "fatherId", "motherId", "ps", "pd"}) add(QString::fromLatin1(column), true);

    sql::Database& db = *rsdDb;
    sql::Statement insert(rsdDb, QStringLiteral("INSERT INTO tree (%1) VALUES (%2)")
                                            .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    if (!insert.isValid()) return false;
    const char* next = encoded_.constData();
    const quint32* size = valueSizes_.data();
    const int encodedCount = int(encodedFields_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        for (int p = 1; p <= encodedCount; ++p, ++size) {
            insert.bindUtf8(p, next, qsizetype(*size));
            next += *size;
        }
        const HerdRow& row = rows_[i];
        insert.bindText(pedigree, row.sex);
        insert.bind(pedigree + 1, row.fatherId);  // a null id stays NULL
        insert.bind(pedigree + 2, row.motherId);
        insert.bindText(pedigree + 3, row.ps);
        insert.bindText(pedigree + 4, row.pd);
        if (insert.step() != sql::Statement::Step::Done) {
            // A full disk or a failing file stops the run at once; only a
            // row the database refuses on its own is left out.
            if (sql::isWriteFault(db.lastErrorCode())) return false;
            leftOutLines_ << grid_.fileRow(qsizetype(i) + 1);
        }
        insert.reset();
        if (ui_.yieldPoint()) {
            *cancelled = true;
            return false;
        }
    }
    return true;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists()) return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

QString leftOutMessage(const QList<qsizetype>& lines)
{
    QStringList first;
    for (qsizetype i = 0; i < lines.size() && i < 5; ++i) first << QString::number(lines.at(i));
    QString text = QStringLiteral("%1 record(s) could not be written to the new database and were left out: "
                                  "row(s) %2")
                       .arg(lines.size())
                       .arg(first.join(QStringLiteral(", ")));
    if (lines.size() > first.size()) text += QStringLiteral(" and %1 more").arg(lines.size() - first.size());
    return text + QStringLiteral(" of the file.");
}

}  // namespace

ImportFindings csvToRsdFindings(const CsvGrid& grid, const ColumnMap& map, const QLocale& locale, Interaction& ui)
{
    Import import(locale, ui, grid, map);
    const qsizetype count = import.countRecords();
    if (count > 0 && import.buildRows(count)) {
        import.computePedigreeAndEncode();
        if (import.linkParents(Parent::Father)) import.linkParents(Parent::Mother);
    }
    return import.findings();
}

bool saveToSettings(sql::Database& db, const QString& settingColumn, const QString& value)
{
    // The column comes from the fixed list CustomName1..CustomName15.
    static const QRegularExpression allowed(QStringLiteral("^CustomName([1-9]|1[0-5])$"));
    if (!allowed.match(settingColumn).hasMatch()) return false;
    bool rowOne = false;
    {
        sql::Statement first(db, QStringLiteral("SELECT id FROM settings"));
        if (first.step() == sql::Statement::Step::Row) rowOne = first.integer(0) == 1;
    }
    sql::Statement write(db, rowOne ? QStringLiteral("UPDATE settings SET %1 = ?1 WHERE id = 1").arg(settingColumn)
                                        : QStringLiteral("INSERT INTO settings (%1) VALUES (?1)").arg(settingColumn));
    write.bind(1, rma(value));
    return write.step() == sql::Statement::Step::Done;
}

ConversionResult convertCsvToRsd(const ConversionRequest& request, ConversionState& state, Interaction& ui)
{
    const QString& destination = request.destinationPath;
    if (destination.isEmpty() || sameFile(destination, request.sourcePath)) {
        ui.message(QStringLiteral("The new file would replace the CSV file itself. Rename the CSV file so that it "
                                  "ends in .csv and try again."));
        return ConversionResult::failed();
    }
    if (!confirmOverwrite(destination, ui)) return ConversionResult::failed();

    // The database is built under a temporary name and takes the
    // destination's name only when the import completes.
    StoreError error;
    RsdConnection rsd;
    std::shared_ptr<sql::Database> db = startNewRsd(destination, rsd, &state.output, &error);
    if (!db) {
        ui.beep();
        // No code: the temporary file itself could not be made.
        if (error.code.isEmpty()) ui.message(writeFailedText(destination, error.message));
        else ui.message(QStringLiteral("Database Error: %1").arg(error.code) + kEol + kEol + error.message);
        return ConversionResult::failed();
    }

    CsvReading reading = readCsvFile(request.sourcePath, ui, ReadingOptions{});
    const CsvGrid& CSVa = reading.CSVa;
    switch (reading.outcome) {
    case ReadingOutcome::Continue: break;
    case ReadingOutcome::Ended: return ConversionResult::failed();
    case ReadingOutcome::Cancelled: return ConversionResult::cancelled();
    }

    HeadingRecognition headings;
    {
        // The custom names stay stored even when recognition then ends the import.
        sql::Transaction names(*db);
        headings = recogniseHeadings(CSVa, ImportTarget::Rsd, ui, [&db](const QString& column, const QString& value) {
            saveToSettings(*db, column, value);
        });
        names.commit();
    }
    if (!headings.proceed) return ConversionResult::failed();

    Import import(request.locale, ui, CSVa, headings.map);
    const qsizetype count = import.countRecords();
    if (count == 0) {
        ui.message(QStringLiteral("The file has no animals below its heading line: there is nothing to import."));
        return ConversionResult::failed();
    }
    if (!import.buildRows(count)) return ConversionResult::cancelled();
    import.computePedigreeAndEncode();
    if (!import.showParentNames()) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Father)) return ConversionResult::cancelled();
    if (!import.linkParents(Parent::Mother)) return ConversionResult::cancelled();

    bool stamp = true;
    if (headings.noSexColumn) {
        stamp = ui.ask(Question::MissingSex, QStringLiteral("Missing field"),
                       QStringLiteral("The converter cannot find a column for the animal's sex. Do you want to "
                                      "determine the sex by whether it has been a father or mother in the past?") +
                           kEol +
                           QStringLiteral("Click NO if you have called your sex field something else. The converter "
                                          "will exit. Go back to your file and fix it.") +
                           QStringLiteral("?"));
        if (stamp && !import.inferSexes()) return ConversionResult::cancelled();
    }

    // No to "Missing field" ends the import: nothing is written.
    if (!stamp) return ConversionResult::failed();
    {
        // The records and the version stamp are one transaction: one commit.
        sql::Transaction records(*db);
        bool cancelled = false;
        if (!records.isActive() || !import.writeRows(db, &cancelled)) {
            if (cancelled) return ConversionResult::cancelled();
            ui.progressClose();
            ui.beep();
            ui.message(writeFailedText(destination, db->lastError()));
            return ConversionResult::failed();
        }
        if (!UpdateVersion(rsd, ui) || !records.commit()) {
            ui.progressClose();
            ui.beep();
            ui.message(writeFailedText(destination, db->lastError()));
            return ConversionResult::failed();
        }
    }
    db.reset();
    if (!finishNewRsd(rsd, *state.output, &error)) {
        ui.progressClose();
        ui.beep();
        ui.message(writeFailedText(destination, error.message));
        return ConversionResult::failed();
    }
    reading.CSVa.clear();  // the grid is not needed for the messages
    ui.progressClose();
    ui.message(QStringLiteral("Operation completed"));
    if (import.leftOut() > 0) ui.message(leftOutMessage(import.leftOutLines()));
    ImportFindings& findings = import.findings();
    findings.linesInError = reading.linesInError;
    if (const QString summary = findingsSummary(findings, separatorWord(reading.separator)); !summary.isEmpty())
        ui.message(summary);
    ConversionResult result = ConversionResult::completed();
    for (const qsizetype line : import.leftOutLines()) result.recordsLeftOut.note(QStringLiteral("row %1").arg(line));
    // Only the first few dates are kept; the count takes them all, and the
    // lines in error that went in as split.
    result.valuesChanged.examples = findings.unreadableDates.first;
    result.valuesChanged.count = findings.faults();
    return result;
}

}  // namespace pedimora
