#pragma once
// Parent linking by name in one pass: every name looked for is known before
// the search starts, so the names go into one Aho-Corasick automaton and the
// animals' search texts are read once, in ascending id order. Each name gets
// the first (lowest) id whose text contains it. Letter case is ignored for
// every letter (simple Unicode case folding); "%" and "_" are plain
// characters.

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
    // The id found for a handle, or -1.
    qint64 result(int handle) const;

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
    std::vector<qint64> answer_;  // per node; -1 until found
    int unanswered_ = 0;
    bool built_ = false;
};

// The code points of a text, each case-folded.
std::u32string foldedCodePoints(QStringView text);

}  // namespace pedimora
