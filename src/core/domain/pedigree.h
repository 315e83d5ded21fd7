#pragma once
// Sex words, parents linked by name, and sexes inferred from who is named
// as a father or a mother.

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
// program's fixed lists. The progress window is closed however it ends.
enum class Linking { Done, Failed, Cancelled };
Linking convertNameRecordToNewId(sql::Database& rsd, Interaction& ui, const QString& table, const QString& nameColumn,
                                 const QString& idColumn);

// An animal of a CAV tree as the pedigree steps read it.
struct CavAnimal {
    QString name;  // as stored
    QString oldId;
    QString fatherId;
    QString motherId;
};
// A sex worked out from an animal's being named as a father or a mother.
enum class InferredSex : quint8 { None, Male, Female };
QString inferredSexText(InferredSex sex);  // "male", "female"; null for None

}  // namespace pedimora
