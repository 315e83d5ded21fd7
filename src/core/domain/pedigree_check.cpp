#include "domain/pedigree_check.h"

namespace pedimora {

namespace {

// The animals the findings name, each entered in the findings' shared table
// at its first finding: a herd without any pays nothing.
class AnimalTable {
public:
    explicit AnimalTable(const LinkedPedigree& p) : p_(p), table_(new FindingAnimals) {}
    Finding finding(FindingKind kind, size_t animal, qint32 parent = -1)
    {
        const qint32 about = of(animal);
        return Finding(kind, table_->row(about), about, parent < 0 ? -1 : of(size_t(parent)), table_);
    }

private:
    qint32 of(size_t i)
    {
        if (slots_.empty()) slots_.assign(p_.father.size(), -1);
        qint32& slot = slots_[i];
        if (slot < 0) slot = table_->add(p_.rowOf(i), p_.birthOf(i), p_.nameOf(i));
        return slot;
    }
    const LinkedPedigree& p_;
    QExplicitlySharedDataPointer<FindingAnimals> table_;
    std::vector<qint32> slots_;  // per animal, its number in the table, or -1
};

// What animal i and its parents say that cannot be so, each handed to note
// (kind, parent): counted first, so that the lists are made at their size.
template <typename Note>
void checkParents(const LinkedPedigree& p, size_t i, Note&& note)
{
    const qint32 father = p.father[i], mother = p.mother[i];
    if (father < 0 && mother < 0) return;
    if (father >= 0 && p.sexOf(size_t(father)) == RecordedSex::Female) note(FindingKind::FatherFemale, father);
    if (mother >= 0 && p.sexOf(size_t(mother)) == RecordedSex::Male) note(FindingKind::MotherMale, mother);
    if (father >= 0 && father == mother) note(FindingKind::SameParents, father);
    const qint32 born = p.birthOf(i);
    if (born == 0) return;
    for (const qint32 parent : {father, mother}) {
        if (parent >= 0 && p.birthOf(size_t(parent)) > born) note(FindingKind::ParentYounger, parent);
    }
}

QList<Finding>& listOf(PedigreeProblems& problems, FindingKind kind)
{
    switch (kind) {
    case FindingKind::FatherFemale: return problems.fatherFemale;
    case FindingKind::MotherMale: return problems.motherMale;
    case FindingKind::SameParents: return problems.sameParents;
    case FindingKind::ParentYounger: return problems.parentYounger;
    default: return problems.loops;
    }
}

void checkAllParents(const LinkedPedigree& p, AnimalTable& table, PedigreeProblems& problems)
{
    const size_t n = p.father.size();
    std::vector<qsizetype> counts(4, 0);
    auto countOf = [&](FindingKind kind) -> qsizetype& {
        return counts[kind == FindingKind::FatherFemale ? 0 : kind == FindingKind::MotherMale ? 1
                      : kind == FindingKind::SameParents ? 2 : 3];
    };
    for (size_t i = 0; i < n; ++i) checkParents(p, i, [&](FindingKind kind, qint32) { ++countOf(kind); });
    for (const FindingKind kind :
         {FindingKind::FatherFemale, FindingKind::MotherMale, FindingKind::SameParents, FindingKind::ParentYounger})
        listOf(problems, kind).reserve(countOf(kind));
    for (size_t i = 0; i < n; ++i)
        checkParents(p, i, [&](FindingKind kind, qint32 parent) { listOf(problems, kind).append(table.finding(kind, i, parent)); });
}

// Depth first over the parent links without recursion (a line of a million
// generations must not overflow the stack); a link back to an animal still
// on the path closes a loop, counted once per animal it closes at.
void findLoops(const LinkedPedigree& p, AnimalTable& table, PedigreeProblems& problems)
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
                problems.loops.append(table.finding(FindingKind::Loop, size_t(parent)));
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
    AnimalTable table(pedigree);
    checkAllParents(pedigree, table, problems);
    findLoops(pedigree, table, problems);
    return problems;
}

}  // namespace pedimora
