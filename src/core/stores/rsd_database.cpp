#include "stores/rsd_database.h"

#include "stores/field_format.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

namespace pedimora {

// The list is built on the first call and lives as long as the program, so the returned reference
// stays valid. createRsdTables runs the entries in this order.
const QStringList& rsdSchemaStatements()
{
    // Executed exactly as written: the spelling, spacing and type names
    // are part of the stored schema that the breeding program reads.
    static const QStringList statements{
    QStringLiteral("Create Table settings (id integer NOT NULL PRIMARY KEY, Breeder Varchar, Email Varchar, StudNum Varchar, PhoneNum Varchar, Background Varchar, Logo Varchar, Stud Varchar, Animal Varchar, Male Varchar, Female Varchar, Gestation integer, Country Varchar, CustomDetails Varchar, CustomName1 Varchar, CustomName2 Varchar, CustomName3 Varchar, Organisation Varchar, Father Varchar, Mother Varchar, Prefix Varchar, CustomName4 Varchar, CustomName5 Varchar, NestBox Varchar, Wean Varchar, Rebreed Varchar, WeightMeasure Varchar, Version Varchar, CustomName6 Varchar,CustomName7 Varchar, CustomName8 Varchar, CustomName9 Varchar, CustomName10 Varchar, CustomName11 Varchar, CustomName12 Varchar, CustomName13 Varchar,CustomName14 Varchar,CustomName15 Varchar,Shelter Varchar,BreederName Varchar, StorePhotos Varchar, PictureQuality Varchar, autoBackup Varchar, autoSave Varchar, backupPath Varchar, recent Varchar, checkPregnant Varchar, egglayer Varchar, lifeYears Integer, checkUpdates Varchar, columnWidths Varchar, customEventName Varchar, customEventInterval Varchar, proestrus Varchar, estrus Varchar, diestrus Varchar, anestrus Varchar,showMonths Varchar,useBreedColorLists VarChar)"),
    QStringLiteral("Create Table tree(id integer NOT NULL PRIMARY KEY, name Varchar, fatherId Varchar, motherId Varchar, colour Varchar, breed Varchar, sex Varchar, dob DATE, notes varchar, ps Varchar, pd Varchar, cage Varchar, tag Varchar, customField1 Varchar, customField2 Varchar, customField3 Varchar,  customfield4 Varchar, customField5 Varchar, customField6 Varchar, deceased Varchar, dateDeceased DATE,  health MEMO, journal MEMO, callname Varchar, sold Varchar, datesold DATE, breeder Varchar, owner Varchar, prefix Varchar, suffix Varchar, CustomField7 Varchar, CustomField8 Varchar, CustomField9 Varchar, CustomField10 Varchar, CustomField11 Varchar, CustomField12 Varchar,CustomField13 Varchar,CustomField14 Varchar,CustomField15 Varchar, coi Varchar, DateAdded DATE,BoughtFrom Varchar,DateBought DATE,purchasePrice Varchar,birthEstimate Varchar,oldId Integer,leased Varchar, deceasedReason Varchar, grouped Varchar,proestrusDate Varchar, estrusDate Varchar, diestrusDate Varchar, anestrusDate Varchar, breederId Varchar, forSale Varchar, cycle Varchar)"),
    QStringLiteral("Create Table preferences(id integer NOT NULL PRIMARY KEY, columnWidths Varchar)"),
    QStringLiteral("Create Table weights(id integer NOT NULL PRIMARY KEY, nameId varchar, weightDate DATE, weightTime Varchar, name Varchar, weight Varchar,pregnant Varchar)"),
    QStringLiteral("Create table vaccinations(id integer NOT NULL PRIMARY KEY, nameId varchar, duedate DATE, name Varchar, vaccination Varchar, done Varchar)"),
    QStringLiteral("Create table breeding(id integer NOT NULL PRIMARY KEY, fatherId varchar, motherId varchar, breed Varchar, Boar Varchar, Sow Varchar, mated DATE,due DATE, born DATE, numBoars Varchar, numSows Varchar, notes Varchar, sold Varchar, unsuccessful Varchar,stillBorn Varchar, undefined Varchar, numEggs Varchar, numInfertile Varchar)"),
    QStringLiteral("Create table soldstock(id integer NOT NULL PRIMARY KEY, nameId varchar, motherId Varchar,fatherId Varchar,Offspring Varchar,DateSold DATE, SoldTo Varchar, Notes Varchar,Price Varchar)"),
    QStringLiteral("Create table purchases(id integer NOT NULL PRIMARY KEY, nameId varchar, motherId Varchar,fatherId Varchar,Offspring Varchar,DatePurchased DATE, purchasedFrom Varchar, Notes Varchar,Price Varchar)"),
    QStringLiteral("Create table contacts(id integer NOT NULL PRIMARY KEY, name Varchar, address Varchar, city Varchar, state Varchar, country Varchar, postcode Varchar, phone Varchar, email Varchar, notes String, category Varchar, organisation Varchar)"),
    QStringLiteral("Create table reminders(id integer NOT NULL PRIMARY KEY, duedate DATE, reminder Varchar, done Varchar)"),
    QStringLiteral("Create table shows(id integer NOT NULL PRIMARY KEY,nameId varchar,  name Varchar, show Varchar, showDate DATE, class Varchar, competitorNum String, place Varchar, judge Varchar, awards Varchar, points Varchar)"),
    QStringLiteral("Create table print(id integer NOT NULL PRIMARY KEY, Name varChar, Orientation varChar, Margin Varchar, FontSize varChar, FontName varChar, FontColour Varchar, FontBold Varchar, FontItalic Varchar, SubjectFontSize Varchar, SubjectFontName varChar, SubjectFontColour Varchar, SubjectFontBold Varchar, SubjectFontItalic Varchar, TitleFontSize varChar, TitleFontName varChar, TitleFontColour Varchar, TitleFontBold Varchar, TitleFontItalic Varchar, CustomFontSize varChar, CustomFontName varChar, CustomFontColour Varchar, CustomFontBold Varchar,CustomFontItalic Varchar, CustomFontSize_1 varChar, CustomFontName_1 varChar, CustomFontColour_1 Varchar, CustomFontBold_1 Varchar,CustomFontItalic_1 Varchar, ShowBorder Varchar, ShowShadow Varchar, PicSize varChar, LineColour Varchar, Generationchoice varChar, PrintWhat Varchar, picLeft varChar, picTop varChar,logoLeft varChar,logoTop varChar, logoSize varChar, background Varchar, bracketWidth Varchar, detailsLeft Varchar, detailsTop Varchar, certLeft Varchar, certTop Varchar, otherDetailsLeft Varchar, otherDetailsTop Varchar, otherDetails Varchar, otherDetailsLeft_1 Varchar, otherDetailsTop_1 Varchar, otherDetails_1 Varchar, wrapLength varChar, objectPositions Varchar, backgroundPic Blob, logoPic Blob,transparency Varchar, nameColour Varchar,prefixColour Varchar,prefixPartColour Varchar,suffixColour,suffixPartColour Varchar,bracketType Varchar,gen0 Varchar,gen1 Varchar,gen2 Varchar,gen3 Varchar,gen4 Varchar,gen5 Varchar,fieldChoices Varchar)"),
    QStringLiteral("Create table expenditure(id integer NOT NULL PRIMARY KEY, nameId varchar, expense_date DATE, name Varchar, details Varchar, expense Varchar, income Varchar, category Varchar)"),
    QStringLiteral("Create table journal(id integer NOT NULL PRIMARY KEY, nameId varchar, name Varchar, journalDate DATE, note Varchar, journalTime Varchar)"),
    QStringLiteral("Create table diet(id integer NOT NULL PRIMARY KEY, nameId varchar, day varchar, time varchar, feed varchar)"),
    QStringLiteral("Create table produce(id integer NOT NULL PRIMARY KEY, nameId varchar, product varchar, produceDate DATE, amount varchar, notes varchar, name varchar)"),
    QStringLiteral("Create table pictures(id integer NOT NULL PRIMARY KEY, nameId varchar, name varChar, pic0 blob, pic1 blob,  pic2 blob,  pic3 blob,  pic4 blob,  pic5 blob,  pic6 blob,  pic7 blob,  pic8 blob, pic0caption varChar, pic1caption varChar, pic2caption varChar, pic3caption varChar, pic4caption varChar, pic5caption varChar, pic6caption varChar, pic7caption varChar, pic8caption varChar)"),
    QStringLiteral("Create table productInfo(id integer NOT NULL PRIMARY KEY, productName varChar, productMeasure varChar)"),
    QStringLiteral("Create table recent(id integer NOT NULL PRIMARY KEY, nameId varChar, dateAdded varChar)"),
    };
    return statements;
}

namespace {

// One way to apply the key: a scheme name and the version of its format. Version 0 stands for a
// scheme that is tried without a version number.
struct KeyAttempt {
    QString cipher;  // empty: the engine's default scheme
    int legacy = 0;
};

// The schemes a key is tried with: SQLCipher 4, 3, 2, 1 (the common tools'
// format), then every other scheme the engine knows.
QList<KeyAttempt> keyAttempts(const QString& setting)
{
    QList<KeyAttempt> attempts;
    // Three forms of the setting, ignoring surrounding spaces: empty or "auto" tries everything;
    // "sqlcipher:3" gives the single attempt {sqlcipher, 3}; "sqlcipher" alone has no second part,
    // so its version reads as 0 and the attempts for versions 4, 3, 2 and 1 are made. Another
    // name, such as "chacha20", gives one attempt with version 0.
    const QString choice = setting.trimmed();
    if (!choice.isEmpty() && choice.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) {
        const QStringList parts = choice.split(QLatin1Char(':'));
        KeyAttempt a{parts.value(0).toLower(), parts.value(1).toInt()};
        // Text after the colon that is not a number also reads as 0, so "sqlcipher:x" is handled
        // like "sqlcipher".
        if (a.cipher == QLatin1String("sqlcipher") && a.legacy == 0) {
            for (int legacy = 4; legacy >= 1; --legacy) attempts.append({a.cipher, legacy});
        } else {
            attempts.append(a);
        }
        return attempts;
    }
    for (int legacy = 4; legacy >= 1; --legacy) attempts.append({QStringLiteral("sqlcipher"), legacy});
    // The engine numbers its ciphers from 1 to count, hence the inclusive loop. SQLCipher is
    // skipped because its four versions are already in the list, and each further attempt would
    // cost another key derivation.
    const int count = sqlite3mc_cipher_count();
    for (int i = 1; i <= count; ++i) {
        const char* name = sqlite3mc_cipher_name(i);
        if (name && QString::fromUtf8(name) != QLatin1String("sqlcipher"))
            attempts.append({QString::fromUtf8(name), 0});
    }
    return attempts;
}

// An unencrypted file starts with SQLite's own header; every keyed attempt
// on it would fail after a slow key derivation, so it is read plain first.
bool hasPlainHeader(const QString& path)
{
    QFile file(path);
    // The header is 15 characters and a closing zero byte, so the length 16 takes in the literal's
    // own terminator. A file shorter than that, or one that cannot be opened, compares as not
    // plain and goes on to the keyed attempts.
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3", 16);
}

using OpenedDatabase = StoreOutcome<std::shared_ptr<sql::Database>>;

// The connection when one attempt reads the file; else no connection and
// why, as far as the attempts tell.
OpenedDatabase openWithKeyThenPlain(const QString& path, const AppSettings& settings, sql::Database::Mode mode)
{
    auto db = std::make_shared<sql::Database>();
    auto fail = [&](StoreError::Code code, const StoreError& engine = {}, const QString& detail = QString()) {
        return OpenedDatabase{nullptr, {code, engine.nativeCode, detail.isNull() ? engine.detail : detail, path}};
    };
    if (!QFileInfo(path).exists()) return fail(StoreError::Code::FileMissing);
    const bool plain = hasPlainHeader(path);
    StoreError plainError;
    if (plain) {
        if (db->open(path, mode) && db->probe()) return {db, {}};
        plainError = db->error();
        db->close();
    }
    if (!settings.rsdEncryptionKey.isEmpty()) {
        bool unknownCipher = false;
        for (const KeyAttempt& attempt : keyAttempts(settings.rsdCipher)) {
            if (db->open(path, mode) && db->setKey(settings.rsdEncryptionKey, attempt.cipher, attempt.legacy)
                && db->probe())
                return {db, {}};
            unknownCipher = unknownCipher || db->error().code == StoreError::Code::UnknownCipher;
            db->close();
        }
        if (unknownCipher) return fail(StoreError::Code::UnknownCipher, {}, settings.rsdCipher);
    }
    if (db->open(path, mode) && db->probe()) return {db, {}};
    const StoreError last = plain ? plainError : db->error();
    db->close();
    const int code = last.nativeCode.toInt() & 0xff;
    if (!QFileInfo(path).isReadable()) return fail(StoreError::Code::FileUnreadable, last);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return fail(StoreError::Code::Locked, last);
    // A journal or log that a read-only connection may not roll back or
    // recover: a program stopped while writing, or is writing now.
    const int extended = last.nativeCode.toInt();
    if (extended == SQLITE_READONLY_ROLLBACK || extended == SQLITE_READONLY_RECOVERY)
        return fail(StoreError::Code::Unfinished, last);
    if (plain) return fail(StoreError::Code::Damaged, last);
    if (!settings.rsdEncryptionKey.isEmpty()) return fail(StoreError::Code::NotRsdOrWrongKey, last);
    return fail(StoreError::Code::NotRsdNoKey, last);
}

}  // namespace

// Only stores the settings; a connection exists after one of the open methods or createBeside
// succeeds.
RsdDatabase::RsdDatabase(AppSettings settings) : settings_(std::move(settings)) {}

RsdDatabase::~RsdDatabase()
{
    // Closes explicitly instead of just dropping the reference, because a record set may still
    // share the connection object.
    close();
}

// Records the error and returns false, so that callers can write "return failed(...)". An error
// without a path gets the current rsdPath_, which is why the open methods set that path before
// anything can fail.
bool RsdDatabase::failed(const StoreError& error)
{
    error_ = error;
    if (error_.path.isEmpty()) error_.path = rsdPath_;
    return false;
}

void RsdDatabase::close()
{
    // Leaves the pointer in place: isOpen() then asks a closed connection. Methods that replace
    // the connection reset the pointer themselves.
    if (rsdDb_) rsdDb_->close();
}

namespace {

// Copies the database at path and its write-ahead log into folder: the
// copy's path, or why not.
StoreOutcome<QString> copyWithLog(const QString& path, const QTemporaryDir& folder)
{
    const QString copy = folder.filePath(QStringLiteral("source.db"));
    for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
        QFile file(path + suffix);
        if (!folder.isValid() || !file.copy(copy + suffix)) {
            const QFileInfo original(path + suffix);
            const StoreError::Code code = !original.exists()   ? StoreError::Code::FileMissing
                                        : !original.isReadable() ? StoreError::Code::FileUnreadable
                                                                 : StoreError::Code::FileWrite;
            return {QString(), {code, QString(), folder.isValid() ? file.errorString() : folder.errorString(), path}};
        }
    }
    return {copy, {}};
}

}  // namespace

bool RsdDatabase::openForReading(const QString& path)
{
    // A record set of the connection before keeps that one alive.
    rsdDb_.reset();
    sourceCopy_.reset();
    rsdPath_ = path;
    error_ = {};
    // Read in place, a database in write-ahead-log mode would get -wal and
    // -shm files beside it (or not open at all in a read-only folder). With
    // a log beside it, its committed content is in the log: both are read
    // from a private copy. Beside a rollback journal (a writer at work, or
    // one that stopped) the file is read with locks, so that the engine
    // says so rather than reading half a transaction.
    QString readFrom = path;
    sql::Database::Mode mode = sql::Database::Mode::Unchanging;
    if (QFileInfo::exists(path + QStringLiteral("-wal"))) {
        sourceCopy_ = std::make_unique<QTemporaryDir>();
        const StoreOutcome<QString> copy = copyWithLog(path, *sourceCopy_);
        if (copy.error.isSet()) return failed(copy.error);
        readFrom = copy.value;
        mode = sql::Database::Mode::ReadOnly;
    } else if (QFileInfo::exists(path + QStringLiteral("-journal"))) {
        mode = sql::Database::Mode::ReadOnly;
    }
    OpenedDatabase opened = openWithKeyThenPlain(readFrom, settings_, mode);
    rsdDb_ = std::move(opened.value);
    if (rsdDb_) return true;
    opened.error.path = path;
    return failed(opened.error);
}

bool RsdDatabase::openForWriting(const QString& path)
{
    // A record set of the connection before keeps that one alive.
    rsdDb_.reset();
    rsdPath_ = path;
    error_ = {};
    auto db = std::make_shared<sql::Database>();
    // No key is set here, so an encrypted file fails the probe and is refused before anything can
    // be written to it.
    if (!db->open(path, sql::Database::Mode::ReadWrite) || !db->probe()) {
        // Copied before close, while it still tells why the open or the probe failed.
        const StoreError error = db->error();
        db->close();
        rsdDb_.reset();
        return failed(error);
    }
    rsdDb_ = db;
    return true;
}

RecordSet::RecordSet(sql::Statement statement) : statement_(std::move(statement))
{
    // Steps onto the first row at once, so atEnd() is already true for an empty result and a
    // caller can loop "while not atEnd, use, moveNext" without a first call.
    moveNext();
}

void RecordSet::moveNext()
{
    switch (statement_.step()) {
    case sql::Statement::Step::Row: atEnd_ = false; break;
    case sql::Statement::Step::Done: atEnd_ = true; break;
    case sql::Statement::Step::Error:
        // An error also ends the set, so a reading loop stops instead of using a broken row. After
        // the loop, failed() tells a complete result from one cut short.
        atEnd_ = true;
        failed_ = true;
        break;
    }
}

QString RecordSet::value(const QString& field) const
{
    // The name is looked up on each call; a loop over many rows can ask fieldIndex once and use
    // the column number instead.
    return value(statement_.columnIndex(field));
}

QString RecordSet::value(int column) const
{
    // Guards the engine's column calls, which are only defined while a row is current and for
    // columns in range.
    if (atEnd_ || column < 0 || column >= statement_.columnCount()) return {};
    return statement_.text(column);
}

QByteArrayView RecordSet::utf8(int column) const
{
    if (atEnd_ || column < 0 || column >= statement_.columnCount()) return {};
    return statement_.utf8(column);
}

bool RecordSet::isNull(int column) const
{
    // value() gives a null text for NULL, for a missing column and for no current row alike; this
    // is true for the first case only.
    return !atEnd_ && column >= 0 && column < statement_.columnCount() && statement_.isNull(column);
}

std::shared_ptr<RecordSet> RsdDatabase::select(const QString& sql)
{
    // The statement receives the shared pointer, not a plain reference, so the returned set can
    // outlive this object's hold on the connection.
    sql::Statement statement(rsdDb_, sql);
    if (!statement.isValid()) {
        failed(statement.error());
        return nullptr;
    }
    auto set = std::make_shared<RecordSet>(std::move(statement));
    // The first step has already run in the constructor, so an error there is caught here and the
    // caller gets null. A query that merely finds no rows returns a set that is at its end, not
    // null.
    if (set->failed()) {
        failed(set->error());
        return nullptr;
    }
    return set;
}

bool RsdDatabase::insertRow(const QString& table, const RsdRecord& record)
{
    QStringList columns;
    QStringList marks;
    for (const auto& field : record) {
        columns << sql::quoteIdentifier(field.first);
        marks << QStringLiteral("?");
    }
    // Names cannot be bound as parameters, so they are quoted into the text, while the values go
    // in through the marks. For the fields name and sex the text has two columns and VALUES (?,?).
    // The three-argument arg() fills all places in one pass, so a "%2" inside a name is not taken
    // for a place. An empty record gives an empty column list, which SQLite rejects.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(sql::quoteIdentifier(table), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    sql::Statement insert(rsdDb_, sql);
    if (insert.isValid()) {
        // SQLite numbers parameters from 1 and the record counts from 0.
        for (int i = 0; i < record.size(); ++i) insert.bind(i + 1, record[i].second);
        if (insert.step() == sql::Statement::Step::Done) return true;
    }
    return failed(insert.error());
}

void createRsdTables(sql::Database& db)
{
    // Results are not looked at here; createRsdFile checks afterwards that the tables it relies on
    // exist.
    for (const QString& statement : rsdSchemaStatements()) db.exec(statement);
}

namespace {

// Makes a new RSD database at path (an empty file, or none) with its tables,
// in one transaction; no connection and why when it cannot.
StoreOutcome<std::shared_ptr<sql::Database>> createRsdFile(const QString& path)
{
    auto db = std::make_shared<sql::Database>();
    auto failed = [&] {
        StoreOutcome<std::shared_ptr<sql::Database>> none{nullptr, db->error()};
        db->close();
        return none;
    };
    if (!db->open(path, sql::Database::Mode::Create) || !db->probe()) return failed();
    // The new file lives under a temporary name until the run completes and
    // is thrown away if it does not: its journal can stay in memory and its
    // writes need no syncs; the finished file is synced once before it is
    // renamed (OutputFile::commit).
    if (!db->exec(QStringLiteral("PRAGMA journal_mode = MEMORY")) || !db->exec(QStringLiteral("PRAGMA synchronous = OFF")))
        return failed();
    {
        // One commit for the nineteen tables instead of nineteen.
        sql::Transaction schema(*db);
        createRsdTables(*db);
        if (!schema.commit()) return failed();
    }
    if (!db->hasTable(QStringLiteral("tree")) || !db->hasTable(QStringLiteral("settings"))) return failed();
    return {db, {}};
}

}  // namespace

bool RsdDatabase::createBeside(const QString& destination, std::shared_ptr<OutputFile>* output)
{
    rsdDb_.reset();
    error_ = {};
    auto file = std::make_shared<OutputFile>(destination);
    if (!file->open(OutputFile::Kind::Database)) return failed(file->error());
    auto made = createRsdFile(file->temporaryPath());
    if (!made.value) return failed(made.error);
    *output = file;
    rsdPath_ = file->temporaryPath();
    rsdDb_ = std::move(made.value);
    return true;
}

bool RsdDatabase::finish(OutputFile& output)
{
    // The connection has to be closed before commit renames the file: the engine must have written
    // everything out, and Windows may refuse to move a file that is still open. If commit fails,
    // rsdPath_ keeps the temporary path.
    close();
    rsdDb_.reset();
    if (!output.commit()) return failed(output.error());
    rsdPath_ = output.destination();
    return true;
}

bool RsdDatabase::stampVersion()
{
    auto settings = select(QStringLiteral("SELECT id FROM settings"));
    if (!settings) return false;
    const QString version = QString::fromLatin1(kRsdSchemaVersion);
    // With no settings row there is nothing to update, so one is inserted with only Version
    // filled. Its id is left out and SQLite assigns it, 1 in an empty table, which is the row
    // saveCustomName looks for.
    if (settings->atEnd()) return insertRow(QStringLiteral("settings"), {{QStringLiteral("Version"), version}});
    sql::Statement update(rsdDb_, QStringLiteral("UPDATE settings SET Version = ?1 WHERE id = ?2"));
    update.bind(1, version);
    update.bindInt(2, settings->value(0).toLongLong());
    // Ends the SELECT before the UPDATE runs, so no read is still open on the table being changed.
    // The id has been bound by then.
    settings.reset();
    if (update.step() == sql::Statement::Step::Done) return true;
    return failed(update.error());
}

QString RsdDatabase::customHeading(const QString& customField)
{
    // Accepts 1 to 15 without leading zeros: "customfield12" captures "12" and leads to
    // CustomName12, while CustomField0, CustomField01 and CustomField16 do not match. Letter case
    // is ignored because the schema itself spells these columns in several ways.
    static const QRegularExpression pattern(QStringLiteral("^CustomField([1-9]|1[0-5])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(customField);
    if (!m.hasMatch()) return nonNull(QString());
    auto settings = select(QStringLiteral("SELECT * FROM settings"));
    if (!settings) return nonNull(QString());
    // With no settings row the set is at its end and value() returns a null text, so that case
    // needs no check of its own.
    return nonNull(settings->value(QStringLiteral("CustomName") + m.captured(1)));
}

bool RsdDatabase::saveCustomName(int customField, const QString& name)
{
    // The range check also keeps the column name built below to one that the settings table has.
    if (customField < 1 || customField > 15 || !rsdDb_) return false;
    const QString column = QStringLiteral("CustomName%1").arg(customField);
    bool rowOne = false;
    {
        // The inner block destroys the SELECT before the write starts. Only the first row returned
        // is looked at.
        sql::Statement first(*rsdDb_, QStringLiteral("SELECT id FROM settings"));
        if (first.step() == sql::Statement::Step::Row) rowOne = first.integer(0) == 1;
    }
    sql::Statement write(*rsdDb_, rowOne ? QStringLiteral("UPDATE settings SET %1 = ?1 WHERE id = 1").arg(column)
                                         : QStringLiteral("INSERT INTO settings (%1) VALUES (?1)").arg(column));
    // The name is stored in the form apostrophesStored gives it, and customHeading hands that
    // stored form back unchanged.
    write.bind(1, apostrophesStored(name));
    return write.step() == sql::Statement::Step::Done || failed(write.error());
}

qint64 countRows(sql::Database& db, const QString& table)
{
    sql::Statement count(db, QStringLiteral("SELECT count(*) FROM %1").arg(sql::quoteIdentifier(table)));
    // A count always yields one row, 0 for an empty table, so -1 can only mean that the query
    // failed, for instance because the table does not exist.
    if (count.step() != sql::Statement::Step::Row) return -1;
    return count.integer(0);
}

}  // namespace pedimora
