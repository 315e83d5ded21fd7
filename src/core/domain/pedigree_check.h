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

struct PedigreeProblems {
    Tally fatherFemale{5};
    Tally motherMale{5};
    Tally sameParents{5};
    Tally parentYounger{5};
    Tally loops{5};
    qsizetype count() const
    {
        return fatherFemale.count + motherMale.count + sameParents.count + parentYounger.count + loops.count;
    }
};

struct LinkedPedigree {
    // Per animal, its father's (mother's) position, or -1.
    std::vector<qint32> father;
    std::vector<qint32> mother;
    std::function<RecordedSex(size_t)> sexOf;
    // An animal's date of birth as birthDayNumber gives it.
    std::function<qint32(size_t)> birthOf;
    // How the examples name an animal ("row 4 (Rex)").
    std::function<QString(size_t)> labelOf;
};

PedigreeProblems findPedigreeProblems(const LinkedPedigree& pedigree);

// A stored date ("2019-04-02", a time of day may follow) as the number
// 20190402, which compares as the dates do; 0 for anything else.
qint32 birthDayNumber(QByteArrayView storedDate);

}  // namespace pedimora
