// Sex words, the id key of RSD trees, the one-pass name search, and the
// three pedigree steps on an RSD database.

#include "domain/finding_messages.h"
#include "domain/name_search.h"
#include "domain/parent_ids.h"
#include "domain/pedigree.h"
#include "domain/pedigree_check.h"
#include "pedigree_steps.h"
#include "recording_interaction.h"
#include "stores/rsd_database.h"
#include "stores/sqlite_db.h"

#include <vector>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

using namespace pedimora;
using namespace pedimora::test;
using pedimora::test::RecordingInteraction;

namespace {

// One row of the tree table as text. The tests fill it by position, so the field order is part of
// every herd listing below. The row's own id is not here: it comes from the place in the list,
// while oldId is the separate id that the parent steps look up.
struct Animal {
    QString name;
    QString prefix;
    QString oldId;
    QString fatherId;
    QString motherId;
    QString ps;
    QString pd;
};

// The reference for name matching: the text's code points, each folded by
// itself (simple case folding), compared by a plain find.
std::u32string foldedCodePoints(const QString& text)
{
    // toUcs4 joins surrogate pairs first, so a supplementary-plane letter such as U+10400 folds as
    // one code point. Each code point yields exactly one, which is why ß stays ß and never becomes
    // ss.
    std::u32string out;
    for (const char32_t c : text.toUcs4()) out.push_back(QChar::toCaseFolded(c));
    return out;
}

bool holds(const QString& text, const QString& name)
{
    // An empty name would be found at position 0 of any text, so callers must pass names of at
    // least one letter.
    return foldedCodePoints(text).find(foldedCodePoints(name)) != std::u32string::npos;
}

// A new RSD database holding the animals, ids 1, 2, 3 ... in order.
std::shared_ptr<sql::Database> makeTree(const QString& path, const QList<Animal>& animals)
{
    auto db = std::make_shared<sql::Database>();
    if (!db->open(path, sql::Database::Mode::Create)) return nullptr;
    // Tables and rows go in under one transaction. The early return below leaves before commit, so
    // the caller gets either a full herd or a null pointer, which most tests check with QVERIFY.
    sql::Transaction transaction(*db);
    createRsdTables(*db);
    // Sex is fixed to 'undefined' and is not a field of Animal, so a sex read back later was set
    // by the step under test.
    sql::Statement insert(db, "INSERT INTO tree (name, prefix, oldId, fatherId, motherId, ps, pd, sex) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'undefined')");
    for (const Animal& a : animals) {
        const QStringList values{a.name, a.prefix, a.oldId, a.fatherId, a.motherId, a.ps, a.pd};
        // SQLite parameters count from 1, the list from 0. A null QString is swapped for an empty
        // one so that these columns start as '' and not NULL, two values that column() reports
        // differently.
        for (int i = 0; i < values.size(); ++i) insert.bind(i + 1, values[i].isNull() ? QString("") : values[i]);
        if (insert.step() != sql::Statement::Step::Done) return nullptr;
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // has to come before the next animal is bound.
        insert.reset();
    }
    if (!transaction.commit()) return nullptr;
    return db;
}

// Reads the first result column of a query as text, with NULL spelled out so that expected lists
// can tell it from ''. A step that fails ends the loop like the last row does, so an error shows
// up as a list that is too short.
QStringList column(const std::shared_ptr<sql::Database>& db, const QString& sql)
{
    QStringList values;
    sql::Statement select(db, sql);
    while (select.step() == sql::Statement::Step::Row) values << (select.isNull(0) ? QString("NULL") : select.text(0));
    return values;
}

// A tree in memory with the plain reading of the CAV comparison (letter
// case ignored), a scan per question: what the in-memory steps must match.
class ScanningCavStore : public TreeStore {
public:
    struct Row {
        QString name, oldId, fatherId, motherId, ps, pd, sex;
    };
    std::vector<Row> rows;
    bool readParentIds(std::vector<ParentIds>* out) override
    {
        for (const Row& r : rows) out->push_back({r.name, r.fatherId, r.motherId});
        return true;
    }
    qint64 countAnimals() override { return qint64(rows.size()) + 1; }
    bool nameForOldId(const QString& id, std::optional<QString>* name) override
    {
        name->reset();
        for (const Row& r : rows)
            if (same(r.oldId, id)) {
                *name = r.name;
                break;
            }
        return true;
    }
    bool setParentName(Parent parent, const QString& parentId, const QString& name) override
    {
        for (Row& r : rows)
            if (same(parent == Parent::Father ? r.fatherId : r.motherId, parentId))
                (parent == Parent::Father ? r.ps : r.pd) = name;
        return true;
    }
    bool setSexByOldId(const QString& oldId, const QString& sex) override
    {
        for (Row& r : rows)
            if (same(r.oldId, oldId)) r.sex = sex;
        return true;
    }
    bool begin() override { return true; }
    bool commit() override { return true; }
    void rollback() override {}

private:
    static bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
};

}  // namespace

// Qt Test runs each private slot as a test, once per row of the matching _data slot if there is
// one. All of them share this one object, so the state carried between tests is the directory and
// the file counter.
class TestPedigree : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts up for every database, so no test opens the file of an earlier one. The first path is
    // t1.cax, and QTemporaryDir removes the files when the object goes away.
    int files_ = 0;
    QString newPath() { return dir_.filePath(QStringLiteral("t%1.cax").arg(++files_)); }

private slots:
    void convertSexWords_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("sex");
        // Words of both sexes share first letters, such as Dog and D, bull and bitch, or cock and
        // cow, so the word must be compared as a whole and not by its initial. Letter case varies
        // to show that it does not count.
        for (const char* w : {"Buck", "B", "Dog", "m", "MALE", "sire", "cock", "Boar", "bull", "c"})
            QTest::newRow(w) << w << "male";
        for (const char* w : {"Hen", "bitch", "D", "f", "Female", "dam", "doe", "sow", "cow", "h"})
            QTest::newRow(w) << w << "female";
        // Anything unlisted gives "undefined" rather than an error. The last word shows that
        // blanks are not trimmed: "m" is male, " m" is not known.
        for (const char* w : {"", "x", "neuter", "?", "undefined", "unknown", " m"})
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(w))) << w << "undefined";
    }
    void convertSexWords()
    {
        QFETCH(QString, word);
        QFETCH(QString, sex);
        QCOMPARE(convertSex(word), sex);
    }

    // rsdIdKey must say "equal" exactly when SQLite finds the row.
    // Among animals of one name a father's name takes a male, then one of
    // unknown sex, then a female; a mother's the other way round; never the
    // asking animal itself.
    void exactNamesPreferTheParentsSex_data()
    {
        QTest::addColumn<QList<int>>("sexes");  // per animal named "Rex", ids 1, 2, ...: 0 male, 1 unknown, 2 female
        QTest::addColumn<qint64>("self");
        QTest::addColumn<qint64>("father");
        QTest::addColumn<qint64>("mother");
        QTest::addColumn<qint64>("any");
        // Ids 1, 2, 3 are female, unknown, male. The father is 3 and the mother is 1, each at the
        // far end of the order, and with no wanted sex the lowest id, 1, is taken.
        QTest::newRow("one of each") << QList<int>{2, 1, 0} << qint64(-1) << qint64(3) << qint64(1) << qint64(1);
        // With a female 1 and an unknown 2, the father is 2 although 1 has the lower id: sex ranks
        // before id.
        QTest::newRow("no male: unknown first") << QList<int>{2, 1} << qint64(-1) << qint64(2) << qint64(1) << qint64(1);
        QTest::newRow("only females") << QList<int>{2, 2} << qint64(-1) << qint64(1) << qint64(1) << qint64(1);
        // Animal 1 is male but asks for itself, so the father passes to the next male, 3. The
        // mother is the female 2, and without a wanted sex the lowest remaining id is also 2.
        QTest::newRow("the male asks: the next male") << QList<int>{0, 2, 0} << qint64(1) << qint64(3) << qint64(2)
                                                      << qint64(2);
        // -1 stands for no link. Here the sole bearer of the name is the asking animal.
        QTest::newRow("the only one asks") << QList<int>{0} << qint64(1) << qint64(-1) << qint64(-1) << qint64(-1);
    }
    void exactNamesPreferTheParentsSex()
    {
        QFETCH(QList<int>, sexes);
        QFETCH(qint64, self);
        QFETCH(qint64, father);
        QFETCH(qint64, mother);
        QFETCH(qint64, any);
        ParentLinker linker;
        // Names to look for are added before the herd is fed. The lower-case "rex" has to meet the
        // animals' "Rex", so case folding is tested along the way.
        const int rex = linker.add(QUtf8StringView("rex"));
        // The row's numbers are cast straight to ParentLinker::Sex, so the enum must keep 0 male,
        // 1 unknown and 2 female or these rows change their meaning.
        for (int i = 0; i < sexes.size(); ++i)
            linker.feedExact(i + 1, QUtf8StringView("Rex"), QUtf8StringView("Rex"), ParentLinker::Sex(sexes[i]));
        // One handle is asked three times with different wishes. The preference is therefore
        // settled at link() and not when the name is added or the herd is fed.
        QCOMPARE(linker.link(rex, self, ParentLinker::Wanted::Father).id, father);
        QCOMPARE(linker.link(rex, self, ParentLinker::Wanted::Mother).id, mother);
        QCOMPARE(linker.link(rex, self).id, any);
    }

    // A parent id links to the one other animal that bears it, as text.
    void parentIdsResolve_data()
    {
        QTest::addColumn<QStringList>("ids");  // the animals' ids
        QTest::addColumn<int>("self");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("from");  // ParentFrom
        QTest::addColumn<int>("animal");
        // Positions count from 0. The asking animal is mostly 5, the one with an empty id, so that
        // its own id cannot interfere. "x" appears twice on purpose.
        const QStringList herd{"7", "07", "x", "x", "99999999999999999999", ""};
        QTest::newRow("plain id") << herd << 5 << "7" << "" << int(ParentFrom::Id) << 0;
        // Ids compare as text: "07" finds position 1 and "7" position 0. A numeric comparison
        // would make them one shared id.
        QTest::newRow("leading zero is another id") << herd << 5 << "07" << "" << int(ParentFrom::Id) << 1;
        // A given id that no animal bears is reported as dangling even though a name is there too.
        // The name does not take over.
        QTest::newRow("no animal") << herd << 5 << "8" << "Rex" << int(ParentFrom::DanglingId) << -1;
        // Positions 2 and 3 both bear "x", so the id does not decide between them. The animal
        // column is not compared in this row, as only ParentFrom::Id promises one.
        QTest::newRow("several animals") << herd << 5 << "x" << "" << int(ParentFrom::SharedId) << 2;
        // This number is beyond the range of 64 bits (at most 18446744073709551615 unsigned), so
        // it can match only if ids are never turned into integers.
        QTest::newRow("huge id") << herd << 5 << "99999999999999999999" << "" << int(ParentFrom::Id) << 4;
        // Animal 0 names itself by "7". That has its own outcome and is not treated as a link.
        QTest::newRow("own id") << herd << 0 << "7" << "" << int(ParentFrom::OwnId) << 0;
        QTest::newRow("no id: by name") << herd << 5 << "" << "Rex" << int(ParentFrom::Name) << -1;
        QTest::newRow("NA id: by name") << herd << 5 << "NA" << "Rex" << int(ParentFrom::Name) << -1;
        // "0" means an unknown parent as long as no animal bears it. The next row adds an animal
        // with id "0", and then the same text is an ordinary link.
        QTest::newRow("0 is unknown") << herd << 5 << "0" << "" << int(ParentFrom::Nothing) << -1;
        QTest::newRow("0 of an animal links") << QStringList{"0", ""} << 1 << "0" << "" << int(ParentFrom::Id) << 0;
        QTest::newRow("unknown name, no id") << herd << 5 << "" << "unknown" << int(ParentFrom::Nothing) << -1;
        // "1" gets its own outcome when no animal bears it, apart from the dangling id of "8"
        // above. With an animal "1" in the herd it links as usual.
        QTest::newRow("1 without its animal") << herd << 5 << "1" << "" << int(ParentFrom::NoParentOne) << -1;
        QTest::newRow("1 with its animal") << QStringList{"1", ""} << 1 << "1" << "" << int(ParentFrom::Id) << 0;
    }
    void parentIdsResolve()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, self);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(int, from);
        QFETCH(int, animal);
        std::vector<QByteArray> bytes;
        for (const QString& i : ids) bytes.push_back(i.toUtf8());
        // The callback hands out views into bytes, so that vector is filled beforehand, stays
        // unchanged from here on and outlives parentIds.
        const ParentIds parentIds(bytes.size(), true, [&](size_t i) { return QByteArrayView(bytes[i]); });
        const QByteArray idBytes = id.toUtf8(), nameBytes = name.toUtf8();
        const ParentIds::Resolved resolved = parentIds.resolve(self, idBytes, nameBytes);
        QCOMPARE(int(resolved.from), from);
        // The position has a meaning only for a plain link. The other rows still carry a number,
        // but it is not checked.
        if (from == int(ParentFrom::Id)) QCOMPARE(resolved.animal, animal);
    }

    // The pedigree's problems, and loops found without recursion however
    // long the line of ancestors.
    void pedigreeProblems_data()
    {
        // Parents are given as positions in the same lists, from 0, with -1 for none. All lists of
        // a row must have the same length.
        QTest::addColumn<QList<int>>("fathers");
        QTest::addColumn<QList<int>>("mothers");
        QTest::addColumn<QList<int>>("births");  // birthDayNumber, 0 unknown
        QTest::addColumn<QList<int>>("counts");  // father female, mother male, same, younger, loops
        // Animal 0 male, 1 female, 2 unknown sex, then unknown sexes.
        QTest::newRow("a sound family") << QList<int>{-1, -1, 0} << QList<int>{-1, -1, 1}
                                        << QList<int>{20180101, 20170101, 20190101} << QList<int>{0, 0, 0, 0, 0};
        // Animal 2 has the female 1 as father and the male 0 as mother: one finding of each kind.
        // The births are 0, unknown, and so give no finding about age.
        QTest::newRow("wrong sexes") << QList<int>{-1, -1, 1} << QList<int>{-1, -1, 0} << QList<int>{0, 0, 0}
                                     << QList<int>{1, 1, 0, 0, 0};
        // Animal 3 is both parents of 2. Its sex is unknown, which contradicts neither role, so
        // the shared parent is the sole finding.
        QTest::newRow("same animal both") << QList<int>{-1, -1, 3, -1} << QList<int>{-1, -1, 3, -1}
                                          << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 1, 0, 0};
        // The father, 0, is born in 2020 and his offspring, 2, in 2019. The mother of 2017 is in
        // order, so the count is 1.
        QTest::newRow("born before the parent") << QList<int>{-1, -1, 0} << QList<int>{-1, -1, 1}
                                                << QList<int>{20200101, 20170101, 20190101} << QList<int>{0, 0, 0, 1, 0};
        // Animals 3 and 4 are each other's father, and animal 2 is its own mother. Animal 0 leads
        // into the first loop and 4 also into the second, but being a descendant of a loop adds
        // none: the count is 2.
        QTest::newRow("two loops") << QList<int>{3, -1, -1, 4, 3} << QList<int>{-1, -1, 2, -1, 2}
                                   << QList<int>{0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 2};
    }
    void pedigreeProblems()
    {
        QFETCH(QList<int>, fathers);
        QFETCH(QList<int>, mothers);
        QFETCH(QList<int>, births);
        QFETCH(QList<int>, counts);
        LinkedPedigree pedigree;
        pedigree.father.assign(fathers.begin(), fathers.end());
        pedigree.mother.assign(mothers.begin(), mothers.end());
        pedigree.sexOf = [](size_t i) { return i == 0 ? RecordedSex::Male : i == 1 ? RecordedSex::Female : RecordedSex::Unknown; };
        // The numbers are read as yyyymmdd, so a later birth is a larger number. The lambda holds
        // births by reference, which is fine because the list outlives the call below.
        pedigree.birthOf = [&](size_t i) { return qint32(births[qsizetype(i)]); };
        // Rows run two ahead of positions: animal 0 is row 2. The expected lines in the next tests
        // rely on this.
        pedigree.rowOf = [](size_t i) { return qint64(i) + 2; };
        pedigree.nameOf = [](size_t i) { return QStringLiteral("animal %1").arg(i); };
        const PedigreeProblems p = findPedigreeProblems(pedigree);
        // The braced lists stand in parentheses because QCOMPARE is a macro and would otherwise
        // split its arguments at their commas. The order of the sizes must follow the order of the
        // counts column.
        QCOMPARE((QList<qsizetype>{p.fatherFemale.size(), p.motherMale.size(), p.sameParents.size(), p.parentYounger.size(),
                                   p.loops.size()}),
                 (QList<qsizetype>{counts[0], counts[1], counts[2], counts[3], counts[4]}));
    }
    void findingLinesNameTheirAnimals()
    {
        // Animal 1, a female with a byte order mark, an accent and an
        // apostrophe in her name, is the father of 2 and born after it.
        LinkedPedigree pedigree;
        // Animal 2 has father 1 and mother 0; animal 3 has 0 for both. Position 0 is male and 1
        // female, so 2 has both sexes wrong, and 3 has a male mother and one animal in both roles.
        pedigree.father = {-1, -1, 1, 0};
        pedigree.mother = {-1, -1, 0, 0};
        pedigree.sexOf = [](size_t i) { return i == 0 ? RecordedSex::Male : i == 1 ? RecordedSex::Female : RecordedSex::Unknown; };
        // Births are known for 1 and 2 alone. Animals 0 and 3 have 0, so the pair of 2 and its
        // father 1 is the one that can be compared.
        pedigree.birthOf = [](size_t i) { return i == 1 ? 20200501 : i == 2 ? 20190101 : 0; };
        pedigree.rowOf = [](size_t i) { return qint64(i) + 2; };
        pedigree.nameOf = [](size_t i) {
            // The mark and the accent must come through into the finding line unchanged; the
            // expected text below contains them as they are here.
            return i == 1 ? QStringLiteral("\uFEFFR\u00E9's") : QStringLiteral("animal %1").arg(i);
        };
        const PedigreeProblems p = findPedigreeProblems(pedigree);
        QStringList lines;
        // The kinds are joined in this fixed order, and within a kind the findings keep their own,
        // so the expected list checks the order by animal too. There is no loop here, hence no
        // line for one.
        for (const QList<Finding>* kind : {&p.fatherFemale, &p.motherMale, &p.sameParents, &p.parentYounger, &p.loops})
            for (const Finding& f : *kind) lines << findingLine(f);
        QCOMPARE(lines, (QStringList{
                            "row 4 (animal 2): father row 3 (\uFEFFR\u00E9's) is recorded female",
                            "row 4 (animal 2): mother row 2 (animal 0) is recorded male",
                            "row 5 (animal 3): mother row 2 (animal 0) is recorded male",
                            "row 5 (animal 3): row 2 (animal 0) is both father and mother",
                            "row 4 (animal 2), born 2019-01-01: parent row 3 (\uFEFFR\u00E9's) born 2020-05-01",
                        }));
    }
    void aLongLineOfAncestorsWithALoop()
    {
        // 300,000 generations, each the father of the one before; the last
        // is the father of the first.
        const int n = 300000;
        LinkedPedigree pedigree;
        // Animal i has father i + 1, and the last, 299999, wraps round to 0. The whole herd is one
        // loop, and a walk that called itself per ancestor would go 300,000 calls deep.
        for (int i = 0; i < n; ++i) pedigree.father.push_back(i + 1 < n ? i + 1 : 0);
        pedigree.mother.assign(size_t(n), -1);
        pedigree.sexOf = [](size_t) { return RecordedSex::Male; };
        pedigree.birthOf = [](size_t) { return 0; };
        pedigree.rowOf = [](size_t i) { return qint64(i) + 2; };
        pedigree.nameOf = [](size_t i) { return QString::number(i); };
        const PedigreeProblems p = findPedigreeProblems(pedigree);
        // A loop is one finding however many animals lie on it, not one for each member.
        QCOMPARE(p.loops.size(), 1);
        // The loop is named by animal 0, which is row 2 with the name "0".
        QCOMPARE(findingLine(p.loops.constFirst()), QStringLiteral("row 2 (0) is among its own ancestors"));
    }

    void nameSearchMatchesBruteForce()
    {
        // Short random names over a small alphabet give many overlaps; the
        // letters whose folding changes their UTF-8 length (Kelvin sign to
        // k, U+023A to U+2C65) and a supplementary-plane pair among them.
        QRandomGenerator random(12345);
        const QStringList letters{"a", "b", "A", "B", " ", "´", "é", "É", "%", "_", "\u212A", "k", "\u023A", "\u2C65",
                                  "\U00010400", "\U00010428"};
        // bounded(maxLength) ends one below its argument, so a word has 1 to maxLength letters and
        // is never empty. The supplementary letters take two QChars each, so size() of the word
        // can be larger than that.
        auto word = [&](int maxLength) {
            QString w;
            const int n = 1 + int(random.bounded(maxLength));
            for (int i = 0; i < n; ++i) w += letters.at(int(random.bounded(qsizetype(letters.size()))));
            return w;
        };
        for (int round = 0; round < 20; ++round) {
            QStringList texts, patterns;
            for (int i = 0; i < 60; ++i) texts << word(8);
            for (int i = 0; i < 80; ++i) patterns << word(4);
            NameSearch search;
            QList<int> handles;
            // With 80 short patterns some may repeat or contain each other. Keeping one handle per
            // pattern lets every one be checked, whether or not it shares a handle.
            for (const QString& p : patterns) handles << search.add(p.toUtf8());
            search.build();
            // The search takes its steps in order: add the patterns, build once, then feed. Ids
            // start at 10, so a result that was a list position by mistake would not pass for an
            // id.
            for (int i = 0; i < texts.size(); ++i) search.feed(10 + i, texts[i].toUtf8());
            for (int k = 0; k < patterns.size(); ++k) {
                // The reference takes the first text that holds the pattern. Texts are fed by
                // rising id, so that is also the lowest id; -1 means no text holds it.
                qint64 expected = -1;
                for (int i = 0; i < texts.size() && expected < 0; ++i)
                    if (holds(texts[i], patterns[k])) expected = 10 + i;
                QCOMPARE(search.result(handles[k]), expected);
            }
        }
    }

    void nameSearchFoldsEveryLetter()
    {
        NameSearch search;
        const int greek = search.add(u8"ΑΛΦΑ");
        const int accented = search.add(u8"ÉLAN");
        // Text 1, "axb", would fit this as an SQL pattern. The expected result is text 4, which
        // has a real percent sign, so the sign is an ordinary character.
        const int wildcard = search.add(u8"a%b");
        const int astral = search.add(u8"\U00010400");  // Deseret capital long I
        // Adding the same name in another case returns the handle it already has, so equal names
        // are searched once and share their result.
        QCOMPARE(search.add(u8"élan"), accented);          // one name in any case
        search.build();
        search.feed(1, u8"axb");
        search.feed(2, u8"le petit élan");
        search.feed(3, u8"άλφα αλφα");
        search.feed(4, u8"A%B and \U00010428");
        QCOMPARE(search.result(accented), 2);
        // In text 3 it is the second word that matches: folding evens out case but not accents, so
        // "άλφα" differs from "αλφα".
        QCOMPARE(search.result(greek), 3);
        QCOMPARE(search.result(wildcard), 4);
        QCOMPARE(search.result(astral), 4);
    }

    void linkingByName()
    {
        const auto db = makeTree(newPath(), {
            {"Pup", "", "", "", "", "Max", "Ch Bella"},       // 1
            {"Bella", "Ch", "", "", "", "ch bel", "BELLA"},   // 2
            {"Maxine", "", "", "", "", "unknown", ""},        // 3
            {"Pup2", "", "", "9", "", "UNKNOWN", "O'Brien"},  // 4
            {"O`Brien", "", "", "", "", "O'Brien", "zz"},     // 5
            {"Max", "", "", "", "", "Pup", ""},               // 6
            {"Max", "", "", "", "", "%", "_"},                // 7
        });
        QVERIFY(db);
        RecordingInteraction ui;
        // The arguments name the table, the column with the parent's name and the column for the
        // found id. Row 4 shows that an id already there, 9, stays when its name is "UNKNOWN".
        QCOMPARE(convertNameRecordToNewId(*db, ui, "tree", "ps", "fatherId"), Linking::Done);
        QCOMPARE(convertNameRecordToNewId(*db, ui, "tree", "pd", "motherId"), Linking::Done);
        // Max (6) is Max, though Maxine (3) comes first; "unknown" in any case
        // is not searched; an apostrophe finds the backtick; no animal is its
        // own parent (Bella, O`Brien); % and _ are plain characters.
        QCOMPARE(column(db, "SELECT fatherId FROM tree ORDER BY id"),
                 (QStringList{"6", "", "", "9", "", "1", ""}));
        // Row 1 finds "Ch Bella" as prefix and name together, row 4 reaches the backtick of row 5
        // with its apostrophe, and "BELLA" in row 2 is the animal itself and so stays empty.
        QCOMPARE(column(db, "SELECT motherId FROM tree ORDER BY id"),
                 (QStringList{"2", "", "", "5", "", "", ""}));
        QVERIFY(!ui.progressOpen);
        QVERIFY(ui.progressTexts.filter("Linked").isEmpty());  // fewer than 20 links
    }

    void linkingAgreesWithTheLikeSearch()
    {
        // For ASCII names without wildcards the result is SQL's: the lowest
        // other animal whose search text or name equals the name, else the
        // lowest other one whose search text is LIKE it.
        QRandomGenerator random(99);
        // Eight parts for 300 animals give many equal names and many names inside others, so the
        // choice of the lowest id matters. "x" also lies inside "Max".
        const QStringList parts{"Max", "Bella", "Ch", "of", "Rex", "Zed", "Mia", "x"};
        QList<Animal> animals;
        for (int i = 0; i < 300; ++i) {
            Animal a;
            a.name = parts[int(random.bounded(8))] + (random.bounded(2) ? " " + parts[int(random.bounded(8))] : "");
            if (random.bounded(3) == 0) a.prefix = parts[int(random.bounded(8))];
            a.ps = parts[int(random.bounded(8))] + (random.bounded(4) == 0 ? QString(" ") + parts[int(random.bounded(8))] : "");
            // The parent's name is put wholly in upper or lower case, so a comparison that minds
            // case would miss most links.
            a.ps = random.bounded(2) ? a.ps.toUpper() : a.ps.toLower();
            animals << a;
        }
        const auto db = makeTree(newPath(), animals);
        QVERIFY(db);
        QStringList expected;
        // Asked first. For a parent "X" this finds an animal named just "x" even if a "Max" with a
        // lower id contains the letter. SQLite's lower() folds ASCII alone, which is why the names
        // stay within it.
        sql::Statement equal(db, "SELECT id FROM tree WHERE id <> ?2 AND (lower(trim(coalesce(prefix, '') || ' ' || "
                                 "coalesce(name, ''))) = lower(?1) OR lower(name) = lower(?1)) ORDER BY id LIMIT 1");
        sql::Statement like(db, "SELECT id FROM tree WHERE id <> ?2 AND trim(coalesce(prefix, '') || ' ' || "
                                "coalesce(name, '')) LIKE '%' || ?1 || '%' ORDER BY id LIMIT 1");
        for (int i = 0; i < animals.size(); ++i) {
            QString found;
            // The order is the rule: an equal name beats a contained one. Both statements are
            // bound and reset in each round, but the second is stepped only if the first found
            // nothing.
            for (sql::Statement* query : {&equal, &like}) {
                query->bind(1, animals[i].ps);
                // The asking animal is left out by its id, which is its list position plus 1.
                query->bindInt(2, i + 1);
                if (found.isEmpty() && query->step() == sql::Statement::Step::Row) found = query->text(0);
                query->reset();
            }
            expected << (found.isNull() ? QString("") : found);
        }
        RecordingInteraction ui;
        QCOMPARE(convertNameRecordToNewId(*db, ui, "tree", "ps", "fatherId"), Linking::Done);
        QCOMPARE(column(db, "SELECT fatherId FROM tree ORDER BY id"), expected);
        // "Linking fathers: N of 300" every 20 of the 300 named parents.
        const QStringList linkTexts = ui.progressTexts.filter(QRegularExpression("^Linking fathers: "));
        // Every animal has a non-empty ps, so all 300 count as named parents, and one text per 20
        // of them makes 15.
        QCOMPARE(linkTexts.size(), 300 / 20);
        QCOMPARE(linkTexts.first(), QStringLiteral("Linking fathers: 20 of 300"));
        QCOMPARE(linkTexts.last(), QStringLiteral("Linking fathers: 300 of 300"));
        // Before them, the reading of the names shows every 50 rows; the
        // reading and the search are the first half of the bar.
        QCOMPARE(ui.progressTexts.first(), QStringLiteral("Reading the names of the animals: 0"));
        // The maximum is twice the 300 rows: one half for reading and searching, the other for
        // linking.
        QCOMPARE(ui.progressMaximum, 600);
    }

    void parentLinking_data()
    {
        QTest::addColumn<QStringList>("herd");  // "prefix|name", ids 1, 2, 3 ...
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("self");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("how");
        const int exact = int(ParentLinker::How::Exact);
        const int substring = int(ParentLinker::How::Substring);
        const int none = int(ParentLinker::How::None);
        // An asking id of 9 belongs to no animal in these herds, so nobody is excluded in the rows
        // that use it.
        QTest::newRow("Max before Maxine") << QStringList{"|Max", "|Maxine"} << "Max" << 9 << 1 << exact;
        QTest::newRow("Maxine before Max") << QStringList{"|Maxine", "|Max"} << "MAX" << 9 << 2 << exact;
        QTest::newRow("Maxine itself") << QStringList{"|Max", "|Maxine"} << "maxine" << 9 << 2 << exact;
        // Animal 1 asks for its own name and gets the other bearer, 2. The match still counts as
        // exact.
        QTest::newRow("own name, another bears it") << QStringList{"|Bella", "|Bella"} << "Bella" << 1 << 2 << exact;
        // No animal is called just "Bella". Animal 1 holds the word but asks, so the search must
        // go on past it to 2.
        QTest::newRow("self-containing name") << QStringList{"|Bella Jr", "|Old Bella"} << "Bella" << 1 << 2 << substring;
        QTest::newRow("only itself holds it") << QStringList{"|Rex", "|Bella Jr"} << "Bella" << 2 << -1 << none;
        // The name without its prefix is enough for an exact match, so 2 wins over "Bellamy",
        // which has the lower id but merely contains the word.
        QTest::newRow("prefix match") << QStringList{"|Bellamy", "Ch|Bella"} << "Bella" << 9 << 2 << exact;
        QTest::newRow("prefix and name") << QStringList{"|Ch Bellamy", "Ch|Bella"} << "ch bella" << 9 << 2 << exact;
        // In "Pippipdor" the match breaks after the first "Pip", where p follows and not d. The
        // search has to pick up again at that p to find "pipdor".
        QTest::newRow("substring only") << QStringList{"|Chachao", "|O`Pippipdor"} << "Pipdor" << 9 << 2 << substring;
        QTest::newRow("no animal") << QStringList{"|Rex"} << "Zed" << 9 << -1 << none;
        QTest::newRow("longer than every animal") << QStringList{"|Rex", "Ch|Bo"} << "Ch Bo Rex" << 9 << -1 << none;
        QTest::newRow("every letter folded") << QStringList{"|Zoe", "|ÉLAN"} << "élan" << 9 << 2 << exact;
        QTest::newRow("accented capitals") << QStringList{"|Emile", "Ch|émile"} << "CH ÉMILE" << 9 << 2 << exact;
        // U+10400 folds to U+10428, which both animals hold. Animal 1 asks, so 2 is the answer.
        QTest::newRow("supplementary plane") << QStringList{"|\U00010428x", "|a\U00010428"} << "\U00010400" << 1 << 2 << substring;
        // Simple folding only: the capital sharp s folds to ß, ß stays ß.
        QTest::newRow("capital sharp s") << QStringList{"|Strasse", "|Straße"} << "STRAẞE" << 9 << 2 << exact;
        QTest::newRow("sharp s is not ss") << QStringList{"|Strasse"} << "Straße" << 9 << -1 << none;
        // Folding shortens the Kelvin sign's three bytes to one.
        QTest::newRow("kelvin sign") << QStringList{"|Kim"} << "\u212Ai" << 9 << 1 << substring;
    }
    void parentLinking()
    {
        QFETCH(QStringList, herd);
        QFETCH(QString, parent);
        QFETCH(int, self);
        QFETCH(int, id);
        QFETCH(int, how);
        ParentLinker linker;
        const int handle = linker.add(parent.toUtf8());
        // Builds the search text: "Ch|Bella" becomes "Ch Bella", while "|Max" becomes "Max" with
        // no leading blank that would spoil an exact match.
        auto text = [&](int i) {
            return (herd[i].section('|', 0, 0) + (herd[i].startsWith('|') ? "" : " ") + herd[i].section('|', 1)).toUtf8();
        };
        for (int i = 0; i < herd.size(); ++i) linker.feedExact(i + 1, text(i), herd[i].section('|', 1).toUtf8());
        // Registered after the exact feed and before the substring passes. The linker needs the
        // asking animal because a hit in that animal's own text must not end the search for it.
        linker.want(handle, self);
        // One pass may cover a part of the open names, so the whole herd is fed again in each,
        // until no pass is left.
        while (linker.nextSubstringPass())
            for (int i = 0; i < herd.size(); ++i) linker.feedSubstring(i + 1, text(i));
        const ParentLinker::Link link = linker.link(handle, self);
        QCOMPARE(link.id, qint64(id));
        QCOMPARE(int(link.how), how);
    }

    void parentLinkingMatchesBruteForce_data()
    {
        QTest::addColumn<int>("budget");  // name bytes per substring pass (0: from the herd's size)
        QTest::addColumn<int>("parts");   // linkers that share the names by their hash
        QTest::newRow("one pass") << 0 << 1;
        // A budget of one byte is smaller than any name here, so this row also shows that a name
        // over the budget is still searched.
        QTest::newRow("a name per pass") << 1 << 1;
        QTest::newRow("a few names per pass") << 16 << 1;
        QTest::newRow("two parts") << 0 << 2;
        QTest::newRow("three parts, a few names per pass") << 16 << 3;
    }
    void parentLinkingMatchesBruteForce()
    {
        QFETCH(int, budget);
        QFETCH(int, parts);
        QRandomGenerator random(2024);
        // The pieces overlap on purpose: "Max" starts "Maxine", "Bel" starts "Bella", and several
        // differ in case alone. That gives exact hits, substring hits and hits in the asking
        // animal.
        const QStringList pieces{"Max", "max", "Maxine", "Bella", "Ch", "Bel", "la", "Zoë", "ZOË", "o", "\U00010400", "\U00010428b"};
        auto pick = [&] { return pieces[int(random.bounded(qsizetype(pieces.size())))]; };
        int mostPasses = 0;
        for (int round = 0; round < 20; ++round) {
            QStringList prefixes, names;
            for (int i = 0; i < 50; ++i) {
                prefixes << (random.bounded(4) == 0 ? pick() : QString());
                names << (random.bounded(2) ? pick() : pick() + " " + pick());
            }
            std::vector<ParentLinker> linkers;
            for (int part = 0; part < parts; ++part) {
                // Each linker is told its part and the number of parts. Together they must cover
                // every name, and none twice.
                linkers.emplace_back(part, parts);
                linkers.back().setSubstringBudget(size_t(budget));
            }
            QList<QPair<int, QString>> queries;  // asking animal, name
            QList<QPair<int, int>> handles;      // part, handle
            for (int q = 0; q < 60; ++q) {
                const QString name = random.bounded(3) ? pick() : pick() + " " + pick();
                // Often one of the first animals, which likely holds the name itself.
                queries.append({1 + int(random.bounded(random.bounded(2) ? 3 : 50)), name});
                // Exactly one part takes each name.
                QPair<int, int> owner{-1, -1};
                // Every name is offered to all parts. Those that do not own it answer
                // kOtherPartition; the checks fail if two accept it or if none does.
                for (int part = 0; part < parts; ++part) {
                    const int handle = linkers[size_t(part)].add(name.toUtf8());
                    if (handle == ParentLinker::kOtherPartition) continue;
                    QCOMPARE(owner.first, -1);
                    owner = {part, handle};
                }
                QVERIFY(owner.first >= 0);
                handles << owner;
            }
            auto text = [&](int i) { return (prefixes[i] + " " + names[i]).trimmed(); };
            for (ParentLinker& linker : linkers)
                for (int i = 0; i < 50; ++i) linker.feedExact(i + 1, text(i).toUtf8(), names[i].toUtf8());
            // Requests come after the exact feed and go to the part that owns the name, since a
            // handle has meaning only in the linker that gave it.
            for (int q = 0; q < queries.size(); ++q)
                linkers[size_t(handles[q].first)].want(handles[q].second, queries[q].first);
            for (ParentLinker& linker : linkers) {
                int passes = 0;
                while (linker.nextSubstringPass()) {
                    ++passes;
                    // False from feedSubstring ends this pass early. The results are still checked
                    // against the full scan below, so stopping must not lose a hit.
                    for (int i = 0; i < 50; ++i)
                        if (!linker.feedSubstring(i + 1, text(i).toUtf8())) break;
                }
                // The largest number of passes over all rounds and parts is kept for the check at
                // the end, as a single round may need fewer.
                mostPasses = qMax(mostPasses, passes);
            }
            for (int q = 0; q < queries.size(); ++q) {
                const auto& [self, name] = queries[q];
                const std::u32string folded = foldedCodePoints(name);
                qint64 expected = -1;
                // First the lowest other animal whose full text or bare name equals the query;
                // just when there is none does the next loop accept one that contains it.
                for (int i = 0; i < 50 && expected < 0; ++i)
                    if (i + 1 != self && (foldedCodePoints(text(i)) == folded || foldedCodePoints(names[i]) == folded))
                        expected = i + 1;
                for (int i = 0; i < 50 && expected < 0; ++i)
                    if (i + 1 != self && holds(text(i), name)) expected = i + 1;
                QCOMPARE(linkers[size_t(handles[q].first)].link(handles[q].second, self).id, expected);
            }
        }
        // The small budgets do split the search.
        if (budget > 0) QVERIFY(mostPasses > 1);
    }

    void linkingAnotherTableSearchesTree()
    {
        const auto db = makeTree(newPath(), {{"Rex", "", "", "", "", "", ""}, {"Bella", "", "", "", "", "", ""}});
        QVERIFY(db);
        // Row 1 has both parents in the herd, row 2 a name nobody bears, row 3 a mostly spelled
        // "bell". The id columns are not given and so start as NULL.
        QVERIFY(db->exec("INSERT INTO breeding (Boar, Sow) VALUES ('rex', 'Bella'), ('Nobody', ''), ('', 'bell')"));
        RecordingInteraction ui;
        QCOMPARE(convertNameRecordToNewId(*db, ui, "breeding", "Boar", "fatherId"), Linking::Done);
        QCOMPARE(convertNameRecordToNewId(*db, ui, "breeding", "Sow", "motherId"), Linking::Done);
        // Row 1 gets id 1 for 'rex'. For an unmatched or empty name the column is left alone, so
        // it stays NULL and is not set to ''.
        QCOMPARE(column(db, "SELECT fatherId FROM breeding ORDER BY id"), (QStringList{"1", "NULL", "NULL"}));
        QCOMPARE(column(db, "SELECT motherId FROM breeding ORDER BY id"), (QStringList{"2", "NULL", "2"}));
        // Nothing was written to tree.
        QCOMPARE(column(db, "SELECT fatherId FROM tree ORDER BY id"), (QStringList{"", ""}));
    }

    void linkingStopsAtCancelAndWritesNothing()
    {
        const auto db = makeTree(newPath(), {{"Rex", "", "", "", "", "Rex", ""}, {"Bo", "", "", "", "", "Rex", ""}});
        QVERIFY(db);
        RecordingInteraction ui;
        // Run to its end, this herd would give Bo the father 1. The unchanged columns below
        // therefore show that the cancel held the writing back.
        ui.cancelAtYield = 2;
        QCOMPARE(convertNameRecordToNewId(*db, ui, "tree", "ps", "fatherId"), Linking::Cancelled);
        QCOMPARE(column(db, "SELECT fatherId FROM tree ORDER BY id"), (QStringList{"", ""}));
    }

    void linkingFailsOnAMissingTable()
    {
        const auto db = makeTree(newPath(), {});
        RecordingInteraction ui;
        // Set beforehand, so that the last check shows the failing call closing the progress
        // display and not merely never opening it.
        ui.progressOpen = true;
        QCOMPARE(convertNameRecordToNewId(*db, ui, "no_such_table", "ps", "fatherId"), Linking::Failed);
        QVERIFY(!ui.progressOpen);
    }

    void parentNamesFromIds()
    {
        const auto db = makeTree(newPath(), {
            {"Rex", "", "5", "", "", "", ""},         // 1
            {"Pup", "", "6", "5", "7", "", "Given"},  // 2: mother 7 names nobody
            {"Pup2", "", "8", "05", "", "old", ""},   // 3: 05 is 5 to the oldId column
            {"Rex2", "", "5", "", "", "", ""},        // 4: a second 5; the first wins
            {"Pup3", "", "9", "5", "", "", ""},       // 5
        });
        QVERIFY(db);
        RecordingInteraction ui;
        RsdTreeStore store(*db);
        QVERIFY(convertIdRecordToName(store, ui, StoreKind::Rsd));
        // The name found by id replaces what was there: "old" in row 3 becomes "Rex". Row 1 and
        // row 4 have no father id and stay empty.
        QCOMPARE(column(db, "SELECT ps FROM tree ORDER BY id"), (QStringList{"", "Rex", "Rex", "", "Rex"}));
        // Mother id 7 finds no animal, so "Given" is kept and not blanked.
        QCOMPARE(column(db, "SELECT pd FROM tree ORDER BY id"), (QStringList{"", "Given", "", "", ""}));
        QCOMPARE(ui.progressTexts, QStringList{"Finding the parents: 0 of 5"});
        QCOMPARE(ui.progressMaximum, 5);
        QVERIFY(ui.barVisible);
    }

    void sexFromParentIds()
    {
        const auto db = makeTree(newPath(), {
            {"Sire", "", "12", "", "", "", ""},     // 1
            {"A", "", "1", "12", "", "", ""},       // 2
            {"B", "", "2", "12", "13", "", ""},     // 3
            {"C", "", "3", "12", "", "", ""},       // 4
            {"Dam", "", "13", "", "", "", ""},      // 5
            {"D", "", "4", "", "12", "", ""},       // 6: 12 is later named as a mother
            {"O`Neil", "", "5", "13", "", "", ""},  // 7: 13 then named as a father
        });
        QVERIFY(db);
        RecordingInteraction ui;
        RsdTreeStore store(*db);
        QVERIFY(findSex(store, ui, StoreKind::Rsd));
        // The last mention wins. 12 is father in rows 2 to 4 and then mother in row 6, so Sire
        // ends as female; 13 is mother in row 3 and father in row 7, so Dam ends as male.
        QCOMPARE(column(db, "SELECT sex FROM tree ORDER BY id"),
                 (QStringList{"female", "undefined", "undefined", "undefined", "male", "undefined", "undefined"}));
        const QString t = QStringLiteral("Finding sexes from offspring: %1 of 7");
        // The number is the row's position counted from 0. B, at 2, has both parents and reports
        // twice, while rows without parent ids, at 0 and 4, report nothing.
        QCOMPARE(ui.progressTexts, (QStringList{t.arg(1), t.arg(2), t.arg(2), t.arg(3), t.arg(5), t.arg(6)}));
        QCOMPARE(ui.progressValue, 6);
        // The temporary copy is gone with the store.
    }

    void storeLeavesNoTrace()
    {
        const auto db = makeTree(newPath(), {{"A", "", "1", "1", "", "", ""}});
        {
            // The inner block ends the store's life before the checks, which look at what is left
            // once it is destroyed.
            RsdTreeStore store(*db);
            RecordingInteraction ui;
            QVERIFY(findSex(store, ui, StoreKind::Rsd));
        }
        // Temporary tables belong to the connection that made them, so this must be asked through
        // the same db the store used.
        QCOMPARE(column(db, "SELECT count(*) FROM temp.sqlite_master"), QStringList{"0"});
        QCOMPARE(column(db, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), QStringList{"0"});
    }
};

// Runs the tests with a QCoreApplication and no display. The moc include after it is needed
// because a class with Q_OBJECT is defined in this source file itself.
QTEST_GUILESS_MAIN(TestPedigree)
#include "tst_pedigree.moc"
