#pragma once
// Parent linking by name, on UTF-8 text. An animal whose search text or name
// equals the parent's name wins (lowest id first); only a name no other
// animal bears goes to the substring search, where every name looked for is
// known before the search starts, so the names go into an Aho-Corasick
// automaton and the animals' search texts are read in ascending id order.
// Letter case is ignored for every letter (simple Unicode case folding, code
// point by code point); "%" and "_" are plain characters. An animal is never
// its own parent. Texts are compared as their case-folded UTF-8 bytes: UTF-8
// keeps code point order and boundaries, so a byte match is a code point match.

#include <QUtf8StringView>
#include <QtGlobal>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace pedimora {

// Appends the case-folded UTF-8 of text to out.
void appendFolded(QUtf8StringView text, std::string& out);

// Distinct byte strings, numbered 0, 1, 2 ... in the order first added, in
// one arena and an open-addressing table (no allocation per look-up).
class FoldedKeys {
public:
    static size_t hash(std::string_view key);
    // The key's number, or -1.
    int find(std::string_view key, size_t hash) const;
    // The key's number, a new one when it was not there yet.
    int insert(std::string_view key, size_t hash);
    std::string_view key(int number) const
    {
        return std::string_view(arena_).substr(start_[size_t(number)], start_[size_t(number) + 1] - start_[size_t(number)]);
    }
    int size() const { return int(start_.size()) - 1; }
    // Frees the table; the keys stay readable.
    void dropTable();

private:
    struct Slot {
        quint32 hash;
        qint32 number;  // -1: empty
    };
    size_t slotOf(std::string_view key, size_t hash) const;
    void grow();

    std::string arena_;
    std::vector<size_t> start_{0};  // per key, and one past the last
    std::vector<Slot> slots_;       // a power of two, at most half full
};

class NameSearch {
public:
    // Adds a name to look for and returns its handle; the same name added
    // again gets the same handle. An empty name gets -1 and is never found.
    int add(QUtf8StringView name);
    // Call once, after the last add and before the first feed.
    void build();
    // The next animal's search text; ids must come in ascending order.
    // Returns false once every name has been found (the rest can be skipped).
    bool feed(qint64 id, QUtf8StringView text);
    // The lowest id found for a handle, or -1.
    qint64 result(int handle) const;
    // The lowest id found other than self, or -1.
    qint64 result(int handle, qint64 self) const;

private:
    friend class ParentLinker;
    int addFolded(std::string_view folded);
    bool feedFolded(qint64 id, std::string_view folded);
    qint64 second(int handle) const;
    // The steps of build: the trie of the names (in sorted order, each with
    // the start it shares with the one before), then its failure links.
    void buildTrie(std::vector<int> order, std::vector<size_t> common, size_t count);
    void linkFailures();
    int next(int node, unsigned char c) const;
    int step(int state, unsigned char c) const;
    int liveOutput(int node);

    struct Node {
        int fail = 0;
        int dict = 0;   // nearest proper suffix node that ends a name (0: none)
        int term = -1;  // the name it ends (an index into the answers), or -1
    };
    // While adding: the distinct names, case-folded.
    FoldedKeys names_;
    std::string scratch_;
    // After build: the trie numbered breadth first, so each node's children
    // are side by side (in byte order) and the nodes nearest the root, where
    // the search spends most steps, come first and close together; those
    // first nodes also get whole rows of 256 transitions, failures resolved.
    std::vector<Node> nodes_;
    std::vector<int> childStart_;  // per node, and one past the last
    std::vector<unsigned char> label_;  // per node: the byte that leads to it
    std::vector<int> rows_;
    size_t rowCount_ = 0;
    // Per name, the two lowest ids whose text contains it (two, so that an
    // animal asking for a name its own text holds gets another).
    std::vector<qint64> answer_;  // -1 until found
    std::vector<qint64> second_;
    int unanswered_ = 0;
    bool built_ = false;
};

// Links parent names in one read of the herd, and one more per substring
// pass:
//   add every name (a handle each), feedExact every animal in ascending id
//   order, want every (handle, asking animal), then
//     while (nextSubstringPass())
//         feedSubstring every animal in ascending id order (stop at false);
//   then link.
// Memory: the names, a few ids per name, and the automaton of one pass's
// names, whose bytes stay within a budget proportional to the herd's search
// texts (with a floor); a name longer than every animal's text is never
// searched.
//
// The names can be split into partitions by their hash, each partition
// linked by its own ParentLinker on its own thread: every partition is fed
// the whole herd, and the memory of its substring passes is its share of
// the budget.
class ParentLinker {
public:
    explicit ParentLinker(int partition = 0, int partitions = 1) : partition_(partition), partitions_(partitions) {}
    // A name of another partition.
    static constexpr int kOtherPartition = -3;
    // The name's handle, -1 for an empty name, kOtherPartition for a name
    // that belongs to another partition.
    int add(QUtf8StringView name);
    // The sex an animal is recorded with, for choosing among animals of
    // the same name.
    enum class Sex : quint8 { Male, Unknown, Female };
    void feedExact(qint64 id, QUtf8StringView searchText, QUtf8StringView name, Sex sex = Sex::Unknown);
    void want(int handle, qint64 self);
    // Builds the search of the next names still wanted; false when none is
    // left.
    bool nextSubstringPass();
    // False once every name of this pass is answered.
    bool feedSubstring(qint64 id, QUtf8StringView searchText);

    enum class How { Exact, Substring, None };
    struct Link {
        qint64 id = -1;
        How how = How::None;
    };
    // Who asks: a father's name prefers a male among the animals that bear
    // it (then one of unknown sex, then a female), a mother's a female;
    // Any takes the lowest id whatever the sex.
    enum class Wanted : quint8 { Any, Father, Mother };
    // self: the asking animal's id (-1 when it is no animal of the herd).
    Link link(int handle, qint64 self, Wanted wanted = Wanted::Any) const;

    // The most name bytes one substring pass searches (tests set it small to
    // force several passes); 0 goes back to the budget from the herd's size.
    void setSubstringBudget(size_t bytes) { budgetOverride_ = bytes; }

private:
    qint64 exact(int handle, qint64 self, Wanted wanted = Wanted::Any) const;
    bool ours(size_t hash) const
    {
        return partitions_ == 1 || int((hash >> 32) % size_t(partitions_)) == partition_;
    }
    void note(qint64 id, std::string_view folded, Sex sex);
    void endPass();

    // Per handle, where its substring search stands: not wanted, wanted,
    // answered (in substringFirst_/Second_), or a handle of the current pass.
    static constexpr int kNotWanted = -1;
    static constexpr int kWanted = -2;
    static constexpr int kAnswered = -3;

    FoldedKeys names_;  // case-folded names; the number is the handle
    std::string scratch_;
    // Per sex and handle, the two lowest ids of the animals that bear the
    // name (two, so that an animal asking for its own name gets another).
    std::array<std::vector<qint64>, 3> exactFirst_, exactSecond_;
    std::vector<int> searchState_;
    std::vector<qint64> substringFirst_, substringSecond_;
    std::vector<int> pass_;  // the handles of the current pass
    NameSearch search_;
    size_t nextHandle_ = 0;  // where the next pass starts
    size_t textBytes_ = 0;
    size_t longestText_ = 0;  // folded
    size_t budgetOverride_ = 0;
    int partition_;
    int partitions_;
};

}  // namespace pedimora
