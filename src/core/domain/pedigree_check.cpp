#include "domain/pedigree_check.h"

#include <algorithm>
#include <deque>
#include <iterator>

namespace pedimora {

namespace {

// The animals the findings name, entered in the findings' shared table
// once all are known (a herd without findings pays nothing), so that the
// names' source can go before the findings are made.
class AnimalTable {
public:
    explicit AnimalTable(const LinkedPedigree& p) : p_(p) {}
    void mark(size_t i)
    {
        if (slots_.empty()) slots_.assign(p_.father.size(), -1);
        slots_[i] = 0;
    }
    // Each animal marked gets its row, birth and name, in the order of the file.
    void fill()
    {
        if (slots_.empty()) return;
        table_ = new FindingAnimals;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (slots_[i] != 0) continue;
            slots_[i] = table_->add(p_.rowOf(i), p_.birthOf(i), [&](QByteArray& names) {
                if (p_.appendName) p_.appendName(i, names);
                else names += p_.nameOf(i).toUtf8();
            });
        }
    }
    Finding finding(FindingKind kind, size_t animal, qint32 parent = -1) const
    {
        const qint32 about = slots_[animal];
        return Finding(kind, table_->row(about), about, parent < 0 ? -1 : slots_[size_t(parent)], table_);
    }

private:
    const LinkedPedigree& p_;
    QExplicitlySharedDataPointer<FindingAnimals> table_;
    std::vector<qint32> slots_;  // per animal, its number in the table, or -1
};

// What animal i and its parents say that cannot be so, each handed to note
// (kind, parent).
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

// The findings' animals marked, each finding noted in a few bytes and
// counted by kind as the parents are checked; the findings made from the
// notes once the table has the names, each list at its size.
class ParentChecks {
public:
    ParentChecks(const LinkedPedigree& p, AnimalTable& table) : p_(p), table_(table) {}
    void markAndCount()
    {
        for (size_t i = 0; i < p_.father.size(); ++i) {
            checkParents(p_, i, [&](FindingKind kind, qint32 parent) {
                table_.mark(i);
                table_.mark(size_t(parent));
                const size_t k = kindAt(kind);
                ++counts_[k];
                noted_.push_back(Noted{qint32(i), parent, quint8(k)});
            });
        }
    }
    void make(PedigreeProblems& problems)
    {
        for (size_t k = 0; k < std::size(kKinds); ++k) listOf(problems, kKinds[k]).reserve(counts_[k]);
        for (const Noted& n : noted_)
            listOf(problems, kKinds[n.kind]).append(table_.finding(kKinds[n.kind], size_t(n.animal), n.parent));
        noted_ = {};
    }

private:
    static constexpr FindingKind kKinds[] = {FindingKind::FatherFemale, FindingKind::MotherMale,
                                             FindingKind::SameParents, FindingKind::ParentYounger};
    static size_t kindAt(FindingKind kind) { return size_t(std::find(kKinds, std::end(kKinds), kind) - kKinds); }
    struct Noted {
        qint32 animal;
        qint32 parent;
        quint8 kind;  // in kKinds
    };
    const LinkedPedigree& p_;
    AnimalTable& table_;
    qsizetype counts_[4] = {};
    // In small blocks, as the table: a herd's freed memory takes them.
    std::deque<Noted> noted_;
};

// Depth first over the parent links without recursion (a line of a million
// generations must not overflow the stack); a link back to an animal still
// on the path closes a loop, counted once per animal it closes at; the
// animals where loops close, in the order found.
std::vector<size_t> findLoops(const LinkedPedigree& p)
{
    std::vector<size_t> closers;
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
                closers.push_back(size_t(parent));
            }
            else if (state[size_t(parent)] == Unseen) {
                state[size_t(parent)] = OnPath;
                path.push_back({parent, 0});
            }
        }
    }
    return closers;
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
    ParentChecks checks(pedigree, table);
    checks.markAndCount();
    const std::vector<size_t> loops = findLoops(pedigree);
    for (const size_t animal : loops) table.mark(animal);
    table.fill();
    if (pedigree.namesTaken) pedigree.namesTaken();
    checks.make(problems);
    problems.loops.reserve(qsizetype(loops.size()));
    for (const size_t animal : loops) problems.loops.append(table.finding(FindingKind::Loop, animal));
    return problems;
}

}  // namespace pedimora
