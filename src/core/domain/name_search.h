#pragma once
// Parent linking by name. An animal whose search text or name equals the
// parent's name wins (lowest id first); only a name no other animal bears
// goes to the substring search, where every name looked for is known before
// the search starts, so the names go into one Aho-Corasick automaton and the
// animals' search texts are read once, in ascending id order. Letter case is
// ignored for every letter (simple Unicode case folding); "%" and "_" are
// plain characters. An animal is never its own parent.

#include <QHash>
#include <QString>
#include <QStringView>

#include <string>
#include <vector>

namespace pedimora {

class NameSearch {
public:
    // Adds a name to look for and returns its handle; the same name added
    // again gets the same handle. An empty name gets -1 and is never found.
    int add(const QString& name);
    // Call once, after the last add and before the first feed.
    void build();
    // The next animal's search text; ids must come in ascending order.
    // Returns false once every name has been found (the rest can be skipped).
    bool feed(qint64 id, QStringView text);
    // The lowest id found for a handle, or -1.
    qint64 result(int handle) const;
    // The lowest id found other than self, or -1.
    qint64 result(int handle, qint64 self) const;

private:
    int next(int node, char32_t c) const;
    int liveOutput(int node);

    struct Node {
        int fail = 0;
        int dict = 0;  // nearest proper suffix node that ends a name (0: none)
        bool terminal = false;
    };
    // While adding: the distinct names, case-folded.
    QHash<QString, int> handles_;
    std::u32string folded_;              // the names one after another
    std::vector<size_t> patternStart_;   // per name, and one past the last
    // After build: the trie with each node's children side by side, sorted
    // by code point; the root's small code points in a direct table.
    std::vector<int> patternNode_;
    std::vector<Node> nodes_;
    std::vector<int> childStart_;  // per node, and one past the last
    std::vector<char32_t> childLabel_;
    std::vector<int> childTarget_;
    std::vector<int> rootDirect_;
    // Per node, the two lowest ids whose text contains its name (two, so
    // that an animal asking for a name its own text holds gets another).
    std::vector<qint64> answer_;  // -1 until found
    std::vector<qint64> second_;
    int unanswered_ = 0;
    bool built_ = false;
};

// Links parent names in up to two reads of the herd:
//   add every name (a handle each), feedExact every animal in ascending id
//   order, want every (handle, asking animal), then, when substringWanted(),
//   feedSubstring every animal in ascending id order; then link.
// Memory: the names, two ids per name, and the automaton of the few names
// that need it (never one longer than the longest animal's text).
class ParentLinker {
public:
    int add(const QString& name);
    void feedExact(qint64 id, QStringView searchText, QStringView name);
    void want(int handle, qint64 self);
    // True when some name must be searched as a part of animals' texts; the
    // search is then built.
    bool substringWanted();
    bool feedSubstring(qint64 id, QStringView searchText);

    enum class How { Exact, Substring, None };
    struct Link {
        qint64 id = -1;
        How how = How::None;
    };
    // self: the asking animal's id (-1 when it is no animal of the herd).
    Link link(int handle, qint64 self) const;

private:
    qint64 exact(int handle, qint64 self) const;
    QHash<QString, int> handles_;  // case-folded name -> handle
    std::vector<QString> names_;   // per handle, as given
    std::vector<qint64> exactFirst_, exactSecond_;
    std::vector<int> substringHandle_;  // per handle: NameSearch handle, or -1
    NameSearch search_;
    bool searching_ = false;
    qsizetype longestText_ = 0;
};

// The code points of a text, each case-folded.
std::u32string foldedCodePoints(QStringView text);

}  // namespace pedimora
