#pragma once
// Parent linking by name in one pass: every name looked for is known before
// the search starts, so the names go into one Aho-Corasick automaton and the
// animals' search texts are read once, in ascending id order. Each name gets
// the first (lowest) id whose text contains it. Letter case is ignored for
// every letter (simple Unicode case folding); "%" and "_" are plain
// characters.

#include <QString>
#include <QStringView>

#include <vector>

namespace pedimora {

class NameSearch {
public:
    NameSearch();

    // Adds a name to look for and returns its handle; equal names (after
    // case folding) share one handle. An empty name is never found.
    int add(QStringView name);
    // Call once, after the last add and before the first feed.
    void build();
    // The next animal's search text; ids must come in ascending order.
    // Returns false once every name has been found (the rest can be skipped).
    bool feed(qint64 id, QStringView text);
    // The id found for a handle, or -1.
    qint64 result(int handle) const;

private:
    int child(int node, char32_t c) const;
    void addChild(int node, char32_t c, int target);
    int liveOutput(int node);

    struct Node {
        int fail = 0;
        int dict = 0;          // nearest proper suffix node that ends a name (0: none)
        int firstChild = -1;   // building only
        int nextSibling = -1;  // building only
        char32_t label = 0;
        bool terminal = false;
    };
    std::vector<Node> nodes_;
    std::vector<qint64> answer_;  // per node; -1 until found
    // Open-addressing table of the edges: (node << 32 | code point) -> child.
    std::vector<quint64> edgeKeys_;
    std::vector<int> edgeTargets_;
    quint64 edgeMask_ = 0;
    size_t edgeCount_ = 0;
    int unanswered_ = 0;
    bool built_ = false;
};

// The code points of a text, each case-folded.
std::u32string foldedCodePoints(QStringView text);

}  // namespace pedimora
