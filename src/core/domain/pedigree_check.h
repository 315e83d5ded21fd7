#pragma once
// What a linked pedigree says that cannot be so: a father recorded female
// or a mother male, one animal as both parents, a parent born after its
// offspring, and loops (an animal among its own ancestors).

#include "stores/conversion_state.h"

#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace pedimora {

enum class RecordedSex : quint8 { Unknown, Male, Female };

// Each kept whole, as data (worded only when shown).
struct PedigreeProblems {
    QList<Finding> fatherFemale;
    QList<Finding> motherMale;
    QList<Finding> sameParents;
    QList<Finding> parentYounger;
    QList<Finding> loops;
    qsizetype count() const
    {
        return fatherFemale.size() + motherMale.size() + sameParents.size() + parentYounger.size() + loops.size();
    }
};

struct LinkedPedigree {
    // Per animal, its father's (mother's) position, or -1.
    std::vector<qint32> father;
    std::vector<qint32> mother;
    std::function<RecordedSex(size_t)> sexOf;
    // An animal's date of birth as birthDayNumber gives it.
    std::function<qint32(size_t)> birthOf;
    // The file row an animal was read from, and its name as shown.
    std::function<qint64(size_t)> rowOf;
    std::function<QString(size_t)> nameOf;
    // When set: appends the name nameOf gives, in UTF-8, to the buffer (a
    // finding for most animals of a herd makes no text for each).
    std::function<void(size_t, QByteArray&)> appendName;
    // When set: called once rowOf and nameOf are asked no more, so that what
    // they read can go before the findings are made.
    std::function<void()> namesTaken;
};

PedigreeProblems findPedigreeProblems(const LinkedPedigree& pedigree);

// A stored date ("2019-04-02", a time of day may follow) as the number
// 20190402, which compares as the dates do; 0 for anything else.
qint32 birthDayNumber(QByteArrayView storedDate);

}  // namespace pedimora
