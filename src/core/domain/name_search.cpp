#include "domain/name_search.h"

#include <QChar>

#include <algorithm>
#include <numeric>
#include <string_view>

namespace pedimora {

namespace {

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
        // ASCII needs no table.
        if (c < 0x80) visit(c >= 'A' && c <= 'Z' ? c + 32 : c);
        else visit(QChar::toCaseFolded(c));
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

int NameSearch::add(const QString& name)
{
    Q_ASSERT(!built_);
    // Herds name the same parents again and again.
    if (const auto it = handles_.constFind(name); it != handles_.constEnd()) return *it;
    int handle = -1;
    if (!name.isEmpty()) {
        if (patternStart_.empty()) patternStart_.push_back(0);
        handle = int(patternStart_.size()) - 1;
        forEachFolded(name, [&](char32_t c) { folded_.push_back(c); });
        patternStart_.push_back(folded_.size());
    }
    handles_.insert(name, handle);
    return handle;
}

void NameSearch::build()
{
    // The trie from the names in sorted order: each name shares the path of
    // its common prefix with the one before, so no look-up is needed, and
    // every node's children come out in code point order.
    const size_t names = patternStart_.empty() ? 0 : patternStart_.size() - 1;
    auto pattern = [&](size_t k) {
        return std::u32string_view(folded_).substr(patternStart_[k], patternStart_[k + 1] - patternStart_[k]);
    };
    // Sorted by the first sixteen code points packed into four numbers (each
    // capped below 0xFFFF, which keeps the order), then in full on a tie:
    // names often share a long start ("Bramblewood Duke", "Bramblewood Daisy").
    constexpr int kHeads = 4;
    struct Entry {
        quint64 head[kHeads];
        int index;
    };
    std::vector<Entry> entries(names);
    for (size_t k = 0; k < names; ++k) {
        const std::u32string_view p = pattern(k);
        Entry& e = entries[k];
        e.index = int(k);
        for (int h = 0; h < kHeads; ++h) {
            quint64 key = 0;
            for (size_t j = size_t(h) * 4; j < size_t(h) * 4 + 4; ++j)
                key = (key << 16) | (j < p.size() ? quint64(std::min<char32_t>(p[j], 0xFFFE)) + 1 : 0);
            e.head[h] = key;
        }
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        for (int h = 0; h < kHeads; ++h)
            if (a.head[h] != b.head[h]) return a.head[h] < b.head[h];
        return pattern(size_t(a.index)) < pattern(size_t(b.index));
    });
    std::vector<int> order(names);
    for (size_t k = 0; k < names; ++k) order[k] = entries[k].index;
    std::vector<int> parent{-1};
    std::vector<char32_t> label{0};
    parent.reserve(folded_.size() + 1);
    label.reserve(folded_.size() + 1);
    std::vector<int> path{0};  // path[d]: node at depth d of the previous name
    patternNode_.assign(names, 0);
    std::u32string_view previous;
    for (int k : order) {
        const std::u32string_view p = pattern(size_t(k));
        size_t common = 0;
        while (common < p.size() && common < previous.size() && p[common] == previous[common]) ++common;
        path.resize(common + 1);
        for (size_t d = common; d < p.size(); ++d) {
            parent.push_back(path.back());
            label.push_back(p[d]);
            path.push_back(int(parent.size()) - 1);
        }
        patternNode_[size_t(k)] = path.back();
        previous = p;
    }
    std::u32string().swap(folded_);
    std::vector<size_t>().swap(patternStart_);
    handles_.clear();
    handles_.squeeze();

    const size_t count = parent.size();
    nodes_.assign(count, Node());
    for (int node : patternNode_) nodes_[size_t(node)].terminal = true;
    unanswered_ = int(std::count_if(nodes_.begin() + 1, nodes_.end(), [](const Node& n) { return n.terminal; }));
    // Children are made in code point order under each parent, so counting
    // and placing them in node order keeps them sorted.
    childStart_.assign(count + 1, 0);
    for (size_t v = 1; v < count; ++v) ++childStart_[size_t(parent[v]) + 1];
    std::partial_sum(childStart_.begin(), childStart_.end(), childStart_.begin());
    childLabel_.assign(count > 0 ? count - 1 : 0, 0);
    childTarget_.assign(childLabel_.size(), 0);
    std::vector<int> fill(childStart_.begin(), childStart_.end() - 1);
    rootDirect_.assign(256, -1);
    for (size_t v = 1; v < count; ++v) {
        const int slot = fill[size_t(parent[v])]++;
        childLabel_[size_t(slot)] = label[v];
        childTarget_[size_t(slot)] = int(v);
        if (parent[v] == 0 && label[v] < rootDirect_.size()) rootDirect_[label[v]] = int(v);
    }

    // Failure and output links, breadth first so every node's failure
    // target is done before the node.
    std::vector<int> queue;
    queue.reserve(count);
    for (int k = childStart_[0]; k < childStart_[1]; ++k) queue.push_back(childTarget_[size_t(k)]);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        for (int k = childStart_[size_t(u)]; k < childStart_[size_t(u) + 1]; ++k) {
            const int v = childTarget_[size_t(k)];
            const char32_t c = childLabel_[size_t(k)];
            int f = nodes_[size_t(u)].fail;
            int target;
            while ((target = next(f, c)) < 0 && f != 0) f = nodes_[size_t(f)].fail;
            if (target < 0) target = 0;
            nodes_[size_t(v)].fail = target;
            nodes_[size_t(v)].dict = nodes_[size_t(target)].terminal ? target : nodes_[size_t(target)].dict;
            queue.push_back(v);
        }
    }
    answer_.assign(count, -1);
    second_.assign(count, -1);
    built_ = true;
}

int NameSearch::next(int node, char32_t c) const
{
    if (node == 0 && c < rootDirect_.size()) return rootDirect_[c];
    const int begin = childStart_[size_t(node)];
    const int end = childStart_[size_t(node) + 1];
    if (end - begin <= 8) {
        for (int k = begin; k < end; ++k)
            if (childLabel_[size_t(k)] == c) return childTarget_[size_t(k)];
        return -1;
    }
    const auto first = childLabel_.begin() + begin;
    const auto last = childLabel_.begin() + end;
    const auto it = std::lower_bound(first, last, c);
    return it != last && *it == c ? childTarget_[size_t(it - childLabel_.begin())] : -1;
}

// The nearest node at or after node on the output chain whose name still
// lacks its second id; the chain is shortened as names are answered.
int NameSearch::liveOutput(int node)
{
    int live = node;
    while (live > 0 && second_[size_t(live)] >= 0) live = nodes_[size_t(live)].dict;
    while (node > 0 && second_[size_t(node)] >= 0) {
        const int after = nodes_[size_t(node)].dict;
        nodes_[size_t(node)].dict = live;
        node = after;
    }
    return live;
}

bool NameSearch::feed(qint64 id, QStringView text)
{
    if (!built_) build();
    if (unanswered_ == 0) return false;
    int state = 0;
    forEachFolded(text, [&](char32_t c) {
        if (unanswered_ == 0) return;
        int target;
        while ((target = next(state, c)) < 0 && state != 0) state = nodes_[size_t(state)].fail;
        state = target < 0 ? 0 : target;
        int out = liveOutput(nodes_[size_t(state)].terminal ? state : nodes_[size_t(state)].dict);
        while (out > 0) {
            qint64& first = answer_[size_t(out)];
            if (first < 0) {
                first = id;
            } else if (first != id) {
                second_[size_t(out)] = id;
                --unanswered_;
            }
            out = liveOutput(nodes_[size_t(out)].dict);
        }
    });
    return unanswered_ > 0;
}

qint64 NameSearch::result(int handle) const
{
    if (handle < 0 || size_t(handle) >= patternNode_.size()) return -1;
    return answer_[size_t(patternNode_[size_t(handle)])];
}

qint64 NameSearch::result(int handle, qint64 self) const
{
    if (handle < 0 || size_t(handle) >= patternNode_.size()) return -1;
    const size_t node = size_t(patternNode_[size_t(handle)]);
    return answer_[node] != self ? answer_[node] : second_[node];
}

int ParentLinker::add(const QString& name)
{
    if (name.isEmpty()) return -1;
    const QString key = name.toCaseFolded();
    if (const auto it = handles_.constFind(key); it != handles_.constEnd()) return *it;
    const int handle = int(names_.size());
    handles_.insert(key, handle);
    names_.push_back(name);
    exactFirst_.push_back(-1);
    exactSecond_.push_back(-1);
    substringHandle_.push_back(-1);
    return handle;
}

void ParentLinker::feedExact(qint64 id, QStringView searchText, QStringView name)
{
    auto note = [&](QStringView text) {
        if (text.isEmpty()) return;
        const auto it = handles_.constFind(text.toString().toCaseFolded());
        if (it == handles_.constEnd()) return;
        qint64& first = exactFirst_[size_t(*it)];
        qint64& second = exactSecond_[size_t(*it)];
        if (first < 0) first = id;
        else if (second < 0 && first != id) second = id;
    };
    note(searchText);
    if (name != searchText) note(name);
    longestText_ = qMax(longestText_, searchText.size());
}

qint64 ParentLinker::exact(int handle, qint64 self) const
{
    const qint64 first = exactFirst_[size_t(handle)];
    return first != self ? first : exactSecond_[size_t(handle)];
}

void ParentLinker::want(int handle, qint64 self)
{
    if (handle < 0 || exact(handle, self) >= 0 || substringHandle_[size_t(handle)] >= 0) return;
    // A name longer than every animal's text is part of none: it stays out
    // of the automaton, whose size grows with the names in it (simple case
    // folding keeps every text's length).
    if (names_[size_t(handle)].size() > longestText_) return;
    substringHandle_[size_t(handle)] = search_.add(names_[size_t(handle)]);
    searching_ = true;
}

bool ParentLinker::substringWanted()
{
    if (!searching_) return false;
    // The exact keys are no longer needed; only the automaton is.
    handles_.clear();
    handles_.squeeze();
    search_.build();
    return true;
}

bool ParentLinker::feedSubstring(qint64 id, QStringView searchText)
{
    return search_.feed(id, searchText);
}

ParentLinker::Link ParentLinker::link(int handle, qint64 self) const
{
    if (handle < 0 || size_t(handle) >= names_.size()) return {};
    if (const qint64 id = exact(handle, self); id >= 0) return {id, How::Exact};
    if (searching_ && substringHandle_[size_t(handle)] >= 0)
        if (const qint64 id = search_.result(substringHandle_[size_t(handle)], self); id >= 0) return {id, How::Substring};
    return {};
}

}  // namespace pedimora
