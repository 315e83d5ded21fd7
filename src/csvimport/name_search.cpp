/*
 * Finds many names in many texts in one pass. add grows a trie whose edges sit in one hash table,
 * build adds the fail and dict links, and feed walks each text through them, writing the id into
 * answer_ at the node where a name ends. A handle is simply that node's number, which result looks
 * up. Answered names are dropped from the output chains, so later texts do not visit them again.
 */
#include "csvimport/name_search.h"

#include <QChar>

namespace pedimora {

namespace {

constexpr quint64 kEmpty = ~quint64(0);

// Node numbers are non-negative ints, so the upper half is never all ones and no key can equal
// kEmpty.
quint64 edgeKey(int node, char32_t c) { return (quint64(quint32(node)) << 32) | quint64(c); }

// The mask must be a power of two minus one. It keeps the low bits, so the shift first mixes
// higher bits into them.
size_t slotFor(quint64 key, quint64 mask)
{
    quint64 h = key * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    return size_t(h & mask);
}

template <typename Visit>
void forEachFolded(QStringView text, Visit visit)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        visit(QChar::toCaseFolded(c));
    }
}

}  // namespace

std::u32string foldedCodePoints(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    forEachFolded(text, [&](char32_t c) { out.push_back(c); });
    return out;
}

NameSearch::NameSearch()
{
    nodes_.emplace_back();
    edgeKeys_.assign(1024, kEmpty);
    edgeTargets_.assign(1024, 0);
    edgeMask_ = 1023;
}

int NameSearch::child(int node, char32_t c) const
{
    const quint64 key = edgeKey(node, c);
    // Linear probing ends because addChild keeps at least half of the slots empty.
    for (size_t slot = slotFor(key, edgeMask_);; slot = (slot + 1) & edgeMask_) {
        const quint64 k = edgeKeys_[slot];
        if (k == key) return edgeTargets_[slot];
        if (k == kEmpty) return -1;
    }
}

void NameSearch::addChild(int node, char32_t c, int target)
{
    // With 1024 slots the table doubles when edge 513 is added, as 513 * 2 exceeds 1024. Entries
    // are placed anew since their slots depend on the mask. Nothing here looks for an existing
    // edge; add has already asked child.
    if ((edgeCount_ + 1) * 2 > edgeKeys_.size()) {
        std::vector<quint64> keys(edgeKeys_.size() * 2, kEmpty);
        std::vector<int> targets(keys.size(), 0);
        const quint64 mask = keys.size() - 1;
        for (size_t i = 0; i < edgeKeys_.size(); ++i) {
            if (edgeKeys_[i] == kEmpty) continue;
            size_t slot = slotFor(edgeKeys_[i], mask);
            while (keys[slot] != kEmpty) slot = (slot + 1) & mask;
            keys[slot] = edgeKeys_[i];
            targets[slot] = edgeTargets_[i];
        }
        edgeKeys_.swap(keys);
        edgeTargets_.swap(targets);
        edgeMask_ = mask;
    }
    const quint64 key = edgeKey(node, c);
    size_t slot = slotFor(key, edgeMask_);
    while (edgeKeys_[slot] != kEmpty) slot = (slot + 1) & edgeMask_;
    edgeKeys_[slot] = key;
    edgeTargets_[slot] = target;
    ++edgeCount_;
}

int NameSearch::add(QStringView name)
{
    Q_ASSERT(!built_);
    int node = 0;
    forEachFolded(name, [&](char32_t c) {
        int next = child(node, c);
        if (next < 0) {
            next = int(nodes_.size());
            Node created;
            created.label = c;
            created.nextSibling = nodes_[size_t(node)].firstChild;
            nodes_.push_back(created);
            nodes_[size_t(node)].firstChild = next;
            addChild(node, c, next);
        }
        node = next;
    });
    // Still at the root means the name had no characters; result answers -1 for this handle.
    if (node == 0) return -1;
    if (!nodes_[size_t(node)].terminal) {
        nodes_[size_t(node)].terminal = true;
        ++unanswered_;
    }
    return node;
}

void NameSearch::build()
{
    answer_.assign(nodes_.size(), -1);
    // Breadth first, so every node's failure target is done before it.
    std::vector<int> queue;
    queue.reserve(nodes_.size());
    // Children of the root keep fail and dict at 0, their defaults.
    for (int v = nodes_[0].firstChild; v >= 0; v = nodes_[size_t(v)].nextSibling) queue.push_back(v);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        for (int v = nodes_[size_t(u)].firstChild; v >= 0; v = nodes_[size_t(v)].nextSibling) {
            const char32_t c = nodes_[size_t(v)].label;
            // Follows the parent's failure chain until some node has an edge for c. With the names
            // "abc" and "bc", the node for "abc" starts from the fail of "ab", which is "b", and
            // finds "bc".
            int f = nodes_[size_t(u)].fail;
            int target;
            while ((target = child(f, c)) < 0 && f != 0) f = nodes_[size_t(f)].fail;
            if (target < 0 || target == v) target = 0;
            nodes_[size_t(v)].fail = target;
            nodes_[size_t(v)].dict = nodes_[size_t(target)].terminal ? target : nodes_[size_t(target)].dict;
            queue.push_back(v);
        }
    }
    built_ = true;
}

// The nearest node at or after node on the output chain whose name is still
// unanswered; the chain is shortened as names are answered.
int NameSearch::liveOutput(int node)
{
    // The first loop finds the live node, the second points the answered nodes it passed straight
    // at it. If 9 leads to 5 and 5 to 2, with 9 and 5 answered, both then lead to 2. A result of 0
    // means no name is left on the chain.
    int live = node;
    while (live > 0 && answer_[size_t(live)] >= 0) live = nodes_[size_t(live)].dict;
    while (node > 0 && answer_[size_t(node)] >= 0) {
        const int next = nodes_[size_t(node)].dict;
        nodes_[size_t(node)].dict = live;
        node = next;
    }
    return live;
}

bool NameSearch::feed(qint64 id, QStringView text)
{
    if (!built_) build();
    if (unanswered_ == 0) return false;
    // Each text starts at the root, so no name matches across two texts.
    int state = 0;
    forEachFolded(text, [&](char32_t c) {
        if (unanswered_ == 0) return;
        int next;
        while ((next = child(state, c)) < 0 && state != 0) state = nodes_[size_t(state)].fail;
        state = next < 0 ? 0 : next;
        int out = liveOutput(nodes_[size_t(state)].terminal ? state : nodes_[size_t(state)].dict);
        // One position can end several names: with "anna" and "na" sought, the last letter of
        // "Anna" answers both.
        while (out > 0) {
            answer_[size_t(out)] = id;
            --unanswered_;
            out = liveOutput(nodes_[size_t(out)].dict);
        }
    });
    return unanswered_ > 0;
}

qint64 NameSearch::result(int handle) const
{
    // Before build answer_ is empty, so any handle gives -1.
    if (handle <= 0 || size_t(handle) >= answer_.size()) return -1;
    return answer_[size_t(handle)];
}

}  // namespace pedimora
