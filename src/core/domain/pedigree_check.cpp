#include "domain/pedigree_check.h"

namespace pedimora {

namespace {

// The texts the findings keep of an animal, each made once and shared by
// every finding that names the animal: a herd with random dates has a
// finding for most of its animals, and many name the same parent.
class AnimalTexts {
public:
    explicit AnimalTexts(const LinkedPedigree& p) : p_(p) {}
    const QString& name(size_t i) { return texts(i).name; }
    const QString& row(size_t i) { return texts(i).row; }
    const QString& born(size_t i) { return texts(i).born; }

private:
    struct Texts {
        bool made = false;
        QString name, row, born;
    };
    Texts& texts(size_t i)
    {
        // Made at the first finding: a herd without any pays nothing.
        if (texts_.empty()) texts_.resize(p_.father.size());
        Texts& t = texts_[i];
        if (!t.made) t = Texts{true, p_.nameOf(i), QString::number(p_.rowOf(i)), QString::number(p_.birthOf(i))};
        return t;
    }
    const LinkedPedigree& p_;
    std::vector<Texts> texts_;
};

// A finding about animal i and one of its parents.
Finding aboutParent(FindingKind kind, const LinkedPedigree& p, AnimalTexts& texts, size_t i, qint32 parent)
{
    return Finding{kind, p.rowOf(i), {texts.name(i), texts.row(size_t(parent)), texts.name(size_t(parent))}};
}

void checkParents(const LinkedPedigree& p, AnimalTexts& texts, size_t i, PedigreeProblems& problems)
{
    const qint32 father = p.father[i], mother = p.mother[i];
    if (father < 0 && mother < 0) return;
    if (father >= 0 && p.sexOf(size_t(father)) == RecordedSex::Female)
        problems.fatherFemale.append(aboutParent(FindingKind::FatherFemale, p, texts, i, father));
    if (mother >= 0 && p.sexOf(size_t(mother)) == RecordedSex::Male)
        problems.motherMale.append(aboutParent(FindingKind::MotherMale, p, texts, i, mother));
    if (father >= 0 && father == mother)
        problems.sameParents.append(aboutParent(FindingKind::SameParents, p, texts, i, father));
    const qint32 born = p.birthOf(i);
    if (born == 0) return;
    for (const qint32 parent : {father, mother}) {
        if (parent < 0) continue;
        const qint32 parentBorn = p.birthOf(size_t(parent));
        if (parentBorn > born) {
            const size_t of = size_t(parent);
            problems.parentYounger.append(Finding{FindingKind::ParentYounger, p.rowOf(i),
                                                  {texts.name(i), texts.born(i), texts.row(of), texts.name(of),
                                                   texts.born(of)}});
        }
    }
}

// Depth first over the parent links without recursion (a line of a million
// generations must not overflow the stack); a link back to an animal still
// on the path closes a loop, counted once per animal it closes at.
void findLoops(const LinkedPedigree& p, AnimalTexts& texts, PedigreeProblems& problems)
{
    enum : quint8 { Unseen, OnPath, Done };
    const size_t n = p.father.size();
    std::vector<quint8> state(n, Unseen);
    std::vector<bool> closesLoop(n, false);
    struct Frame {
        qint32 animal;
        quint8 nextParent;  // 0 father, 1 mother, 2 both seen
    };
    std::vector<Frame> path;
    for (size_t start = 0; start < n; ++start) {
        if (state[start] != Unseen) continue;
        path.push_back({qint32(start), 0});
        state[start] = OnPath;
        while (!path.empty()) {
            Frame& top = path.back();
            if (top.nextParent == 2) {
                state[size_t(top.animal)] = Done;
                path.pop_back();
                continue;
            }
            const qint32 parent = top.nextParent++ == 0 ? p.father[size_t(top.animal)] : p.mother[size_t(top.animal)];
            if (parent < 0) continue;
            if (state[size_t(parent)] == OnPath && !closesLoop[size_t(parent)]) {
                // Each animal once, however many of its lines lead back to it.
                closesLoop[size_t(parent)] = true;
                problems.loops.append(Finding{FindingKind::Loop, p.rowOf(size_t(parent)), {texts.name(size_t(parent))}});
            }
            else if (state[size_t(parent)] == Unseen) {
                state[size_t(parent)] = OnPath;
                path.push_back({parent, 0});
            }
        }
    }
}

}  // namespace

qint32 birthDayNumber(QByteArrayView stored)
{
    if (stored.size() < 10 || stored[4] != '-' || stored[7] != '-') return 0;
    qint32 number = 0;
    for (const qsizetype at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char c = stored[at];
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

PedigreeProblems findPedigreeProblems(const LinkedPedigree& pedigree)
{
    PedigreeProblems problems;
    AnimalTexts texts(pedigree);
    for (size_t i = 0; i < pedigree.father.size(); ++i) checkParents(pedigree, texts, i, problems);
    findLoops(pedigree, texts, problems);
    return problems;
}

}  // namespace pedimora
