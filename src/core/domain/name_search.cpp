#include "domain/name_search.h"

#include <QChar>
#include <QHashFunctions>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace pedimora {

namespace {

constexpr std::array<unsigned char, 128> kAsciiFold = [] {
    std::array<unsigned char, 128> table{};
    for (int c = 0; c < 128; ++c) table[size_t(c)] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return table;
}();

size_t encodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// The budget of one substring pass, in name bytes, when no test sets it: an
// eighth of the herd's search texts keeps the automaton (some 35 bytes per
// name byte while it is built) within a few times the herd's text.
constexpr size_t kBudgetFloor = size_t(1) << 20;
constexpr size_t kBudgetDivisor = 8;

}  // namespace

void appendFolded(QUtf8StringView text, std::string& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = size_t(text.size());
    size_t at = out.size();
    // Room for the rest of the input is kept ahead of every write; only a
    // code point whose folding is longer grows it.
    out.resize(at + n);
    char* o = out.data();
    size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            o[at++] = char(kAsciiFold[b]);
            ++i;
            continue;
        }
        const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (length > n - i) {  // a cut sequence: copied as it is
            std::memcpy(o + at, s + i, n - i);
            at += n - i;
            break;
        }
        char32_t c;
        if (length == 2) c = (char32_t(b & 0x1F) << 6) | (s[i + 1] & 0x3F);
        else if (length == 3) c = (char32_t(b & 0x0F) << 12) | (char32_t(s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
        else
            c = (char32_t(b & 0x07) << 18) | (char32_t(s[i + 1] & 0x3F) << 12) | (char32_t(s[i + 2] & 0x3F) << 6) |
                (s[i + 3] & 0x3F);
        const char32_t folded = QChar::toCaseFolded(c);
        if (folded == c) {
            std::memcpy(o + at, s + i, length);
            at += length;
        } else {
            char bytes[4];
            const size_t m = encodeUtf8(folded, bytes);
            const size_t needed = at + m + (n - i - length);
            if (needed > out.size()) {
                out.resize(needed);
                o = out.data();
            }
            std::memcpy(o + at, bytes, m);
            at += m;
        }
        i += length;
    }
    out.resize(at);
}

size_t FoldedKeys::hash(std::string_view key)
{
    return qHashBits(key.data(), key.size(), 0);
}

namespace {
quint32 slotHash(size_t hash)
{
    return quint32(quint64(hash) ^ (quint64(hash) >> 32));
}
}  // namespace

size_t FoldedKeys::slotOf(std::string_view key, size_t hash) const
{
    const quint32 h = slotHash(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.number < 0 || (slot.hash == h && this->key(slot.number) == key)) return i;
    }
}

int FoldedKeys::find(std::string_view key, size_t hash) const
{
    if (slots_.empty()) return -1;
    return slots_[slotOf(key, hash)].number;
}

int FoldedKeys::insert(std::string_view key, size_t hash)
{
    if (size_t(size() + 1) * 2 > slots_.size()) grow();
    Slot& slot = slots_[slotOf(key, hash)];
    if (slot.number >= 0) return slot.number;
    slot = {slotHash(hash), qint32(size())};
    arena_.append(key);
    start_.push_back(arena_.size());
    return slot.number;
}

void FoldedKeys::grow()
{
    std::vector<Slot> old(std::max<size_t>(16, slots_.size() * 2), Slot{0, -1});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.number < 0) continue;
        size_t i = s.hash & mask;
        while (slots_[i].number >= 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void FoldedKeys::dropTable()
{
    std::vector<Slot>().swap(slots_);
}

int NameSearch::add(QUtf8StringView name)
{
    scratch_.clear();
    appendFolded(name, scratch_);
    return addFolded(scratch_);
}

int NameSearch::addFolded(std::string_view folded)
{
    Q_ASSERT(!built_);
    if (folded.empty()) return -1;
    return names_.insert(folded, FoldedKeys::hash(folded));
}

void NameSearch::build()
{
    // The trie from the names in sorted order: each name shares the path of
    // its common prefix with the one before, so no look-up is needed, and
    // every node's children come out in byte order.
    const size_t names = size_t(names_.size());
    // Sorted by the first sixteen bytes packed into two numbers, then in
    // full on a tie: names often share a long start ("Bramblewood Duke",
    // "Bramblewood Daisy").
    struct Entry {
        quint64 head[2];
        int index;
    };
    std::vector<Entry> entries(names);
    size_t bytes = 0;
    for (size_t k = 0; k < names; ++k) {
        const std::string_view p = names_.key(int(k));
        bytes += p.size();
        Entry& e = entries[k];
        e.index = int(k);
        for (size_t h = 0; h < 2; ++h) {
            quint64 key = 0;
            for (size_t j = h * 8; j < h * 8 + 8; ++j) key = (key << 8) | (j < p.size() ? quint64(quint8(p[j])) : 0);
            e.head[h] = key;
        }
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        return names_.key(a.index) < names_.key(b.index);
    });
    std::vector<int> parent{-1};
    std::vector<unsigned char> label{0};
    parent.reserve(bytes + 1);
    label.reserve(bytes + 1);
    std::vector<int> path{0};  // path[d]: node at depth d of the previous name
    std::vector<int> nameNode(names, 0);
    std::string_view previous;
    for (const Entry& e : entries) {
        const std::string_view p = names_.key(e.index);
        size_t common = 0;
        while (common < p.size() && common < previous.size() && p[common] == previous[common]) ++common;
        path.resize(common + 1);
        for (size_t d = common; d < p.size(); ++d) {
            parent.push_back(path.back());
            label.push_back(quint8(p[d]));
            path.push_back(int(parent.size()) - 1);
        }
        nameNode[size_t(e.index)] = path.back();
        previous = p;
    }
    std::vector<Entry>().swap(entries);

    const size_t count = parent.size();
    nodes_.assign(count, Node());
    // Distinct names end at distinct nodes, so a name's handle numbers its
    // answers.
    for (size_t k = 0; k < names; ++k) nodes_[size_t(nameNode[k])].term = int(k);
    std::vector<int>().swap(nameNode);
    names_ = FoldedKeys();
    unanswered_ = int(names);
    // Children are made in byte order under each parent, so counting and
    // placing them in node order keeps them sorted.
    childStart_.assign(count + 1, 0);
    for (size_t v = 1; v < count; ++v) ++childStart_[size_t(parent[v]) + 1];
    std::partial_sum(childStart_.begin(), childStart_.end(), childStart_.begin());
    childLabel_.assign(count - 1, 0);
    childTarget_.assign(count - 1, 0);
    {
        std::vector<int> fill(childStart_.begin(), childStart_.end() - 1);
        for (size_t v = 1; v < count; ++v) {
            const int slot = fill[size_t(parent[v])]++;
            childLabel_[size_t(slot)] = label[v];
            childTarget_[size_t(slot)] = int(v);
        }
    }
    std::vector<int>().swap(parent);
    std::vector<unsigned char>().swap(label);

    // Failure and output links, breadth first so every node's failure
    // target is done before the node. The first nodes taken (the root and
    // those nearest it) get whole rows: about four bytes a node, and their
    // failures' rows are made before theirs.
    const size_t rowCount = std::min(count, 256 + count / 256);
    rows_.assign(rowCount * 256, 0);
    std::vector<int> queue{0};
    queue.reserve(count);
    for (size_t head = 0; head < queue.size(); ++head) {
        const int u = queue[head];
        Node& nu = nodes_[size_t(u)];
        if (head < rowCount) {
            nu.row = int(head);
            int* row = rows_.data() + head * 256;
            if (u != 0) std::copy_n(rows_.data() + size_t(nodes_[size_t(nu.fail)].row) * 256, 256, row);
            for (int k = childStart_[size_t(u)]; k < childStart_[size_t(u) + 1]; ++k)
                row[childLabel_[size_t(k)]] = childTarget_[size_t(k)];
        }
        for (int k = childStart_[size_t(u)]; k < childStart_[size_t(u) + 1]; ++k) {
            const int v = childTarget_[size_t(k)];
            const int target = u == 0 ? 0 : step(nodes_[size_t(u)].fail, childLabel_[size_t(k)]);
            nodes_[size_t(v)].fail = target;
            nodes_[size_t(v)].dict = nodes_[size_t(target)].term >= 0 ? target : nodes_[size_t(target)].dict;
            queue.push_back(v);
        }
    }
    answer_.assign(names, -1);
    second_.assign(names, -1);
    built_ = true;
}

// The child of node by c, or -1.
int NameSearch::next(int node, unsigned char c) const
{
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

// The automaton's move from state by c: the child, else the failure's move.
int NameSearch::step(int state, unsigned char c) const
{
    for (;;) {
        const Node& node = nodes_[size_t(state)];
        if (node.row >= 0) return rows_[size_t(node.row) * 256 + c];
        const int target = next(state, c);
        if (target >= 0) return target;
        state = node.fail;
    }
}

// The nearest node at or after node on the output chain whose name still
// lacks its second id; the chain is shortened as names are answered.
int NameSearch::liveOutput(int node)
{
    auto answered = [&](int v) { return second_[size_t(nodes_[size_t(v)].term)] >= 0; };
    int live = node;
    while (live > 0 && answered(live)) live = nodes_[size_t(live)].dict;
    while (node > 0 && answered(node)) {
        const int after = nodes_[size_t(node)].dict;
        nodes_[size_t(node)].dict = live;
        node = after;
    }
    return live;
}

bool NameSearch::feed(qint64 id, QUtf8StringView text)
{
    scratch_.clear();
    appendFolded(text, scratch_);
    return feedFolded(id, scratch_);
}

bool NameSearch::feedFolded(qint64 id, std::string_view folded)
{
    if (!built_) build();
    if (unanswered_ == 0) return false;
    int state = 0;
    for (const char byte : folded) {
        const unsigned char c = quint8(byte);
        state = step(state, c);
        int out = liveOutput(nodes_[size_t(state)].term >= 0 ? state : nodes_[size_t(state)].dict);
        while (out > 0) {
            const size_t term = size_t(nodes_[size_t(out)].term);
            qint64& first = answer_[term];
            if (first < 0) {
                first = id;
            } else if (first != id) {
                second_[term] = id;
                if (--unanswered_ == 0) return false;
            }
            out = liveOutput(nodes_[size_t(out)].dict);
        }
    }
    return true;
}

qint64 NameSearch::result(int handle) const
{
    if (handle < 0 || size_t(handle) >= answer_.size()) return -1;
    return answer_[size_t(handle)];
}

qint64 NameSearch::second(int handle) const
{
    if (handle < 0 || size_t(handle) >= second_.size()) return -1;
    return second_[size_t(handle)];
}

qint64 NameSearch::result(int handle, qint64 self) const
{
    const qint64 first = result(handle);
    return first != self ? first : second(handle);
}

int ParentLinker::add(QUtf8StringView name)
{
    if (name.isEmpty()) return -1;
    scratch_.clear();
    appendFolded(name, scratch_);
    const int handle = names_.insert(scratch_, FoldedKeys::hash(scratch_));
    if (size_t(handle) == exactFirst_.size()) {
        exactFirst_.push_back(-1);
        exactSecond_.push_back(-1);
        searchState_.push_back(kNotWanted);
    }
    return handle;
}

void ParentLinker::note(qint64 id, std::string_view folded)
{
    if (folded.empty()) return;
    const int handle = names_.find(folded, FoldedKeys::hash(folded));
    if (handle < 0) return;
    qint64& first = exactFirst_[size_t(handle)];
    qint64& second = exactSecond_[size_t(handle)];
    if (first < 0) first = id;
    else if (second < 0 && first != id) second = id;
}

void ParentLinker::feedExact(qint64 id, QUtf8StringView searchText, QUtf8StringView name)
{
    textBytes_ += size_t(searchText.size());
    scratch_.clear();
    appendFolded(searchText, scratch_);
    longestText_ = std::max(longestText_, scratch_.size());
    if (names_.size() == 0) return;
    note(id, scratch_);
    if (name.size() == searchText.size() && std::memcmp(name.data(), searchText.data(), size_t(name.size())) == 0) return;
    scratch_.clear();
    appendFolded(name, scratch_);
    note(id, scratch_);
}

qint64 ParentLinker::exact(int handle, qint64 self) const
{
    const qint64 first = exactFirst_[size_t(handle)];
    return first != self ? first : exactSecond_[size_t(handle)];
}

void ParentLinker::want(int handle, qint64 self)
{
    if (handle < 0 || exact(handle, self) >= 0 || searchState_[size_t(handle)] != kNotWanted) return;
    // A name longer than every animal's text is part of none: it stays out
    // of the automaton, whose size grows with the names in it.
    if (names_.key(handle).size() > longestText_) return;
    searchState_[size_t(handle)] = kWanted;
}

void ParentLinker::endPass()
{
    for (const int handle : pass_) {
        const int k = searchState_[size_t(handle)];
        substringFirst_[size_t(handle)] = search_.result(k);
        substringSecond_[size_t(handle)] = search_.second(k);
        searchState_[size_t(handle)] = kAnswered;
    }
    pass_.clear();
    search_ = NameSearch();
}

bool ParentLinker::nextSubstringPass()
{
    endPass();
    if (nextHandle_ == 0) names_.dropTable();  // no exact look-ups from here on
    const size_t budget = budgetOverride_ > 0 ? budgetOverride_ : std::max(kBudgetFloor, textBytes_ / kBudgetDivisor);
    size_t bytes = 0;
    for (; nextHandle_ < searchState_.size(); ++nextHandle_) {
        const int handle = int(nextHandle_);
        if (searchState_[nextHandle_] != kWanted) continue;
        const std::string_view name = names_.key(handle);
        if (!pass_.empty() && bytes + name.size() > budget) break;
        searchState_[nextHandle_] = search_.addFolded(name);
        pass_.push_back(handle);
        bytes += name.size();
    }
    if (pass_.empty()) return false;
    if (substringFirst_.empty()) {
        substringFirst_.assign(searchState_.size(), -1);
        substringSecond_.assign(searchState_.size(), -1);
    }
    search_.build();
    return true;
}

bool ParentLinker::feedSubstring(qint64 id, QUtf8StringView searchText)
{
    if (pass_.empty()) return false;
    scratch_.clear();
    appendFolded(searchText, scratch_);
    return search_.feedFolded(id, scratch_);
}

ParentLinker::Link ParentLinker::link(int handle, qint64 self) const
{
    if (handle < 0 || size_t(handle) >= exactFirst_.size()) return {};
    if (const qint64 id = exact(handle, self); id >= 0) return {id, How::Exact};
    const int state = searchState_[size_t(handle)];
    qint64 id = -1;
    if (state >= 0) {
        id = search_.result(state, self);
    } else if (state == kAnswered) {
        const qint64 first = substringFirst_[size_t(handle)];
        id = first != self ? first : substringSecond_[size_t(handle)];
    }
    if (id >= 0) return {id, How::Substring};
    return {};
}

}  // namespace pedimora
