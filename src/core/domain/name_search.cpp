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
// eighth of the herd's search texts keeps the automaton (some 20 bytes per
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

namespace {

// The names in sorted order, by the first sixteen bytes packed into two
// numbers, then in full on a tie: names often share a long start
// ("Bramblewood Duke", "Bramblewood Daisy").
std::vector<int> sortedNames(const FoldedKeys& names)
{
    struct Entry {
        quint64 head[2];
        int index;
    };
    std::vector<Entry> entries(size_t(names.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::string_view p = names.key(int(k));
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
        return names.key(a.index) < names.key(b.index);
    });
    std::vector<int> order(entries.size());
    for (size_t k = 0; k < entries.size(); ++k) order[k] = entries[k].index;
    return order;
}

// Per name in sorted order, the length of the start it shares with the
// name before.
std::vector<size_t> sharedStarts(const FoldedKeys& names, const std::vector<int>& order)
{
    std::vector<size_t> common(order.size(), 0);
    for (size_t k = 1; k < order.size(); ++k) {
        const std::string_view a = names.key(order[k - 1]);
        const std::string_view b = names.key(order[k]);
        while (common[k] < a.size() && common[k] < b.size() && a[common[k]] == b[common[k]]) ++common[k];
    }
    return common;
}

}  // namespace

void NameSearch::build()
{
    const size_t names = size_t(names_.size());
    std::vector<int> order = sortedNames(names_);
    std::vector<size_t> common = sharedStarts(names_, order);
    size_t count = 1;  // each name adds a node for each byte past the start it shares
    for (size_t k = 0; k < names; ++k) count += names_.key(order[k]).size() - common[k];
    buildTrie(std::move(order), std::move(common), count);
    linkFailures();
    unanswered_ = int(names);
    answer_.assign(names, -1);
    second_.assign(names, -1);
    built_ = true;
}

// The trie one depth at a time: a sweep over the names still longer than
// the depth, in sorted order, makes a node wherever a name's prefix one
// byte longer differs from the name before's. The nodes come out breadth
// first with every node's children together in byte order. The names are
// freed once they are in it.
void NameSearch::buildTrie(std::vector<int> order, std::vector<size_t> common, size_t count)
{
    const size_t names = order.size();
    nodes_.reserve(count);
    label_.reserve(count);
    childStart_.reserve(count + 1);
    nodes_.assign(1, Node());
    label_.assign(1, 0);
    childStart_.assign(2, 0);  // child counts at [node + 1] until summed
    std::vector<int> at(names, 0);  // per sorted name: its node at the depth before
    std::vector<int> active(names);
    std::iota(active.begin(), active.end(), 0);
    for (size_t depth = 0; !active.empty(); ++depth) {
        size_t kept = 0;
        int made = 0;
        for (const int k : active) {
            const std::string_view p = names_.key(order[size_t(k)]);
            if (common[size_t(k)] <= depth) {
                ++childStart_[size_t(at[size_t(k)]) + 1];
                made = int(nodes_.size());
                nodes_.push_back(Node());
                label_.push_back(quint8(p[depth]));
                childStart_.push_back(0);
            }
            at[size_t(k)] = made;
            if (p.size() == depth + 1) nodes_[size_t(made)].term = order[size_t(k)];
            else active[kept++] = k;
        }
        active.resize(kept);
    }
    names_ = FoldedKeys();
    Q_ASSERT(nodes_.size() == count);
    childStart_[0] = 1;
    std::partial_sum(childStart_.begin(), childStart_.end(), childStart_.begin());
}

// Failure and output links in node order, which is breadth first, so every
// node's failure target is done before the node. The first nodes (the root
// and those nearest it) get whole rows, about four bytes a node; a row
// starts as its failure's, made before it.
void NameSearch::linkFailures()
{
    const size_t count = nodes_.size();
    rowCount_ = std::min(count, 256 + count / 256);
    rows_.assign(rowCount_ * 256, 0);
    for (size_t u = 0; u < count; ++u) {
        const int begin = childStart_[u], end = childStart_[u + 1];
        if (u < rowCount_) {
            int* row = rows_.data() + u * 256;
            if (u != 0) std::copy_n(rows_.data() + size_t(nodes_[u].fail) * 256, 256, row);
            for (int v = begin; v < end; ++v) row[label_[size_t(v)]] = v;
        }
        for (int v = begin; v < end; ++v) {
            const int target = u == 0 ? 0 : step(nodes_[u].fail, label_[size_t(v)]);
            nodes_[size_t(v)].fail = target;
            nodes_[size_t(v)].dict = nodes_[size_t(target)].term >= 0 ? target : nodes_[size_t(target)].dict;
        }
    }
}

// The child of node by c, or -1.
int NameSearch::next(int node, unsigned char c) const
{
    const int begin = childStart_[size_t(node)];
    const int end = childStart_[size_t(node) + 1];
    if (end - begin <= 8) {
        for (int v = begin; v < end; ++v)
            if (label_[size_t(v)] == c) return v;
        return -1;
    }
    const auto first = label_.begin() + begin;
    const auto last = label_.begin() + end;
    const auto it = std::lower_bound(first, last, c);
    return it != last && *it == c ? int(it - label_.begin()) : -1;
}

// The automaton's move from state by c: the child, else the failure's move.
int NameSearch::step(int state, unsigned char c) const
{
    for (;;) {
        if (size_t(state) < rowCount_) return rows_[size_t(state) * 256 + c];
        const int target = next(state, c);
        if (target >= 0) return target;
        state = nodes_[size_t(state)].fail;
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
    const size_t hash = FoldedKeys::hash(scratch_);
    if (!ours(hash)) return kOtherPartition;
    const int handle = names_.insert(scratch_, hash);
    if (size_t(handle) == searchState_.size()) {
        for (auto* ids : {&exactFirst_, &exactSecond_})
            for (std::vector<qint64>& bySex : *ids) bySex.push_back(-1);
        searchState_.push_back(kNotWanted);
    }
    return handle;
}

void ParentLinker::note(qint64 id, std::string_view folded, Sex sex)
{
    if (folded.empty()) return;
    const size_t hash = FoldedKeys::hash(folded);
    if (!ours(hash)) return;
    const int handle = names_.find(folded, hash);
    if (handle < 0) return;
    qint64& first = exactFirst_[size_t(sex)][size_t(handle)];
    qint64& second = exactSecond_[size_t(sex)][size_t(handle)];
    if (first < 0) first = id;
    else if (second < 0 && first != id) second = id;
}

void ParentLinker::feedExact(qint64 id, QUtf8StringView searchText, QUtf8StringView name, Sex sex)
{
    textBytes_ += size_t(searchText.size());
    scratch_.clear();
    appendFolded(searchText, scratch_);
    longestText_ = std::max(longestText_, scratch_.size());
    if (names_.size() == 0) return;
    note(id, scratch_, sex);
    if (name.size() == searchText.size() && std::memcmp(name.data(), searchText.data(), size_t(name.size())) == 0) return;
    scratch_.clear();
    appendFolded(name, scratch_);
    note(id, scratch_, sex);
}

qint64 ParentLinker::exact(int handle, qint64 self, Wanted wanted) const
{
    auto lowest = [&](Sex sex) {
        const qint64 first = exactFirst_[size_t(sex)][size_t(handle)];
        return first != self ? first : exactSecond_[size_t(sex)][size_t(handle)];
    };
    if (wanted == Wanted::Any) {
        qint64 id = -1;
        for (const Sex sex : {Sex::Male, Sex::Unknown, Sex::Female})
            if (const qint64 found = lowest(sex); found >= 0 && (id < 0 || found < id)) id = found;
        return id;
    }
    const Sex preferred = wanted == Wanted::Father ? Sex::Male : Sex::Female;
    const Sex last = wanted == Wanted::Father ? Sex::Female : Sex::Male;
    for (const Sex sex : {preferred, Sex::Unknown, last})
        if (const qint64 found = lowest(sex); found >= 0) return found;
    return -1;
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
    const size_t budget = budgetOverride_ > 0 ? budgetOverride_ : std::max(kBudgetFloor, textBytes_ / kBudgetDivisor / size_t(partitions_));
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

ParentLinker::Link ParentLinker::link(int handle, qint64 self, Wanted wanted) const
{
    if (handle < 0 || size_t(handle) >= searchState_.size()) return {};
    if (const qint64 id = exact(handle, self, wanted); id >= 0) return {id, How::Exact};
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
