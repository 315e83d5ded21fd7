#pragma once
// Sex words, parent names from parent ids, parents linked by name, and sexes
// inferred from who is named as a father or a mother.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace pedimora {

class Interaction;
namespace sql {
class Database;
}

// "male", "female" or "undefined" for a sex word in any letter case.
QString convertSex(const QString& word);

enum class Parent { Father, Mother };

// Sets idColumn of every row of table whose nameColumn holds a name (not
// "unknown") to the lowest tree id whose search text (prefix, space, name,
// trimmed) or name equals that name, or else to the lowest one whose search
// text contains it, letter case ignored; a row of tree is never linked to
// itself. The search is always
// over tree; the update is in table. table and columns come from the
// program's fixed lists. False when the database failed or the person
// cancelled (*cancelled set); the progress window is closed either way.
bool convertNameRecordToNewId(sql::Database& rsd, Interaction& ui, const QString& table, const QString& nameColumn,
                              const QString& idColumn, bool* cancelled = nullptr);

// The pedigree steps of a CAV fill, worked out in memory over the whole
// tree: the animals already stored, then the file's, in the order the
// database reads them back. Ids are compared as Access compares text,
// letter case ignored; an empty id names nobody.
struct CavAnimal {
    QString name;  // as stored
    QString oldId;
    QString fatherId;
    QString motherId;
};
enum class InferredSex : quint8 { None, Male, Female };
struct CavPedigree {
    // Per animal, the position of the first animal whose oldId equals its
    // father's (mother's) id; -1 when none does. Empty unless names were asked.
    std::vector<int> father;
    std::vector<int> mother;
    // Per animal, the sex from the last row naming it as a parent (a later
    // mother beats an earlier father). Empty unless sexes were asked.
    std::vector<InferredSex> sex;
};
// The steps show their progress as they go ("Getting name from id" while
// parents are looked up, when names are asked; "Found sex of" while sexes
// are marked) and stop when the person cancels: nullopt then.
std::optional<CavPedigree> cavPedigree(const std::vector<CavAnimal>& animals, bool names, bool sexes, Interaction& ui);
QString inferredSexText(InferredSex sex);  // "male", "female"; null for None

// How SQLite compares a text with a column of INTEGER affinity (oldId of an
// RSD tree): text that reads wholly as a number compares as that number,
// other text as itself. Equal keys mean equal ids.
QString rsdIdKey(QStringView id);
// The integer an id compares as, when it compares as an integer (the common
// case, answered without building a key).
std::optional<qint64> rsdIdInteger(QStringView id);

// The texts the progress window shows.
QString idToNameProgressText(int row);
QString linkedProgressText(int linked, const QString& idColumn, const QString& table);
QString foundSexProgressText(const QString& storedName, bool male);

}  // namespace pedimora
