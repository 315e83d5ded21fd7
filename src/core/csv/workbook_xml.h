#pragma once
// The XML parts of a zipped workbook (.xlsx, .ods) found with minizip,
// unpacked with libdeflate and parsed with liborcus's SAX parsers: the
// readers keep only what a sheet's cells need, as the parts stream by.

#include "csv/workbook_source.h"

#include <orcus/sax_ns_parser.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/xml_namespace.hpp>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pedimora {

inline std::string_view nsOf(orcus::xmlns_id_t ns)
{
    return ns ? std::string_view(ns) : std::string_view();
}

// A count attribute (repeats, spaces): 1 when absent or not a count.
inline std::int64_t countOf(std::string_view text, std::int64_t limit)
{
    std::int64_t n = 1;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
    if (r.ec != std::errc() || n < 1) return 1;
    return std::min(n, limit);
}

// Collects the attributes of the element about to start, which the parser
// reports before the element itself; start_element reads them, then calls
// clearAttributes(). Names and values are kept as views of the part, which
// outlives the parse; only a value the parser decoded into a buffer of its
// own (one with character references) is copied.
class AttributeHandler : public orcus::sax_ns_handler {
public:
    void attribute(std::string_view, std::string_view) {}
    void attribute(const orcus::sax_ns_parser_attribute& a) { keep(nsOf(a.ns), a.name, a.value, a.transient); }
    // From the parser without namespaces: ns is the prefix.
    void attribute(const orcus::sax::parser_attribute& a) { keep(a.ns, a.name, a.value, a.transient); }

protected:
    // The attribute's value; an empty ns matches any namespace.
    std::optional<std::string_view> attributeValue(std::string_view ns, std::string_view name) const
    {
        for (size_t i = 0; i < count_; ++i)
            if ((ns.empty() || attributes_[i].ns == ns) && attributes_[i].name == name) return attributes_[i].value();
        return std::nullopt;
    }
    void clearAttributes() { count_ = 0; }
    template<typename Visit>
    void forEachAttribute(Visit visit) const
    {
        for (size_t i = 0; i < count_; ++i) visit(attributes_[i].ns, attributes_[i].name, attributes_[i].value());
    }

private:
    void keep(std::string_view ns, std::string_view name, std::string_view value, bool transient)
    {
        if (count_ == attributes_.size()) attributes_.emplace_back();
        Attribute& kept = attributes_[count_++];
        kept.ns = ns;
        kept.name = name;
        kept.copied = transient;
        if (transient) kept.copy.assign(value);
        else kept.view = value;
    }
    struct Attribute {
        std::string_view ns, name, view;
        std::string copy;
        bool copied = false;
        std::string_view value() const { return copied ? std::string_view(copy) : view; }
    };
    std::vector<Attribute> attributes_;
    size_t count_ = 0;
};

// A text that comes in pieces (a cell's characters): a view of the part
// while it is one piece of the part's own bytes, copied only when more
// pieces, or text the parser decoded, join it.
class PieceText {
public:
    void clear()
    {
        view_ = {};
        copied_ = false;
    }
    void append(std::string_view piece, bool transient)
    {
        if (!copied_ && view_.empty() && !transient) {
            view_ = piece;
            return;
        }
        own();
        copy_.append(piece);
    }
    void append(size_t count, char c)
    {
        own();
        copy_.append(count, c);
    }
    std::string_view view() const { return copied_ ? std::string_view(copy_) : view_; }

private:
    void own()
    {
        if (copied_) return;
        copy_.assign(view_);
        copied_ = true;
    }
    std::string_view view_;
    std::string copy_;
    bool copied_ = false;
};

// An AttributeHandler for the parser that leaves names unresolved, which
// resolves the prefixes itself as elements declare them (xmlns
// attributes), only for the names a reader asks about, and only as far as
// which of the namespaces it knows a prefix stands for: much faster on a
// large part than the namespace-aware parser resolving every name.
// start_element calls enterElement() first, end_element leaveElement()
// last.
class PrefixedAttributeHandler : public AttributeHandler {
protected:
    // The namespaces the reader tells apart, by their URIs; the position of
    // one in the list is its number.
    explicit PrefixedAttributeHandler(std::vector<std::string_view> known) : known_(std::move(known)) {}

    void enterElement()
    {
        ++depth_;
        bool declared = false;
        forEachAttribute([&](std::string_view ns, std::string_view name, std::string_view value) {
            if (ns == "xmlns") bindings_.push_back(Binding{std::string(name), std::string(value), depth_});
            else if (ns.empty() && name == "xmlns") bindings_.push_back(Binding{std::string(), std::string(value), depth_});
            else return;
            declared = true;
        });
        if (declared) cache_.fill({});
    }
    void leaveElement()
    {
        bool undeclared = false;
        while (!bindings_.empty() && bindings_.back().depth == depth_) {
            bindings_.pop_back();
            undeclared = true;
        }
        if (undeclared) cache_.fill({});
        --depth_;
    }
    // Whether the innermost open element declared a namespace prefix.
    bool innermostDeclares() const { return !bindings_.empty() && bindings_.back().depth == depth_; }
    // The number of the known namespace a prefix stands for here; -1 when
    // it stands for none of them (or is not declared).
    int namespaceOf(std::string_view prefix)
    {
        for (const Cached& c : cache_)
            if (c.known && c.prefix == prefix) return c.ns;
        int ns = -1;
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) {
                const auto k = std::find(known_.begin(), known_.end(), std::string_view(b->uri));
                if (k != known_.end()) ns = int(k - known_.begin());
                break;
            }
        // The prefix's text lives in the part, which outlives the cache.
        cache_[next_++ % cache_.size()] = Cached{true, prefix, ns};
        return ns;
    }
    // The value of the attribute of that known namespace and name.
    std::optional<std::string_view> attributeIn(int ns, std::string_view name)
    {
        std::optional<std::string_view> found;
        forEachAttribute([&](std::string_view prefix, std::string_view n, std::string_view value) {
            if (!found && n == name && namespaceOf(prefix) == ns) found = value;
        });
        return found;
    }

private:
    struct Binding {
        std::string prefix, uri;
        int depth;
    };
    struct Cached {
        bool known = false;
        std::string_view prefix;
        int ns = -1;
    };
    std::vector<std::string_view> known_;
    std::vector<Binding> bindings_;
    std::array<Cached, 4> cache_{};
    size_t next_ = 0;
    int depth_ = 0;
};

// liborcus's SAX parser (0.17) reads past the end of an XML text cut off
// inside a tag (found by fuzzing): every part is read with zero bytes after
// it, which it does not parse and which end such a read.
constexpr size_t kXmlPadding = 16;

// A part's bytes as ZipParts::read unpacks them, with kXmlPadding zero
// bytes after them. Its room is taken once and not cleared first: the
// unpacking writes every byte of it.
class XmlPart {
public:
    const char* data() const { return bytes_.get(); }
    // Without the padding.
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

private:
    friend class ZipParts;
    std::unique_ptr<char[]> bytes_;
    size_t size_ = 0;
};

template<typename Handler>
void parseXml(const XmlPart& xml, Handler& handler)
{
    if (!xml.data()) return;
    orcus::xmlns_repository repository;
    orcus::xmlns_context context = repository.create_context();
    orcus::sax_ns_parser<Handler> parser(xml.data(), xml.size(), context, handler);
    parser.parse();
}

// The same without resolving namespaces, for parts whose elements are
// matched by their local names only: much faster on a large sheet.
template<typename Handler>
void parseXmlByLocalNames(const XmlPart& xml, Handler& handler)
{
    if (!xml.data()) return;
    orcus::sax_parser<Handler> parser(xml.data(), xml.size(), handler);
    parser.parse();
}

// The file's bytes and where minizip reads next.
struct ZipMemory {
    QByteArray bytes;
    qint64 position = 0;
};

// A zip archive over a file's bytes, which it keeps, read with minizip
// (workbook_zip.cpp). The sizes an archive declares are never trusted
// alone: an entry that claims to unpack to more than deflate can make of
// its packed bytes, or to lie beyond the file, is refused as damaged before
// anything is allocated for it; an entry is unpacked with libdeflate into
// the room its declared size takes, and refused unless it fills exactly
// that room and its CRC matches.
class ZipParts {
public:
    // Throws WorkbookError (Damaged) when the bytes are no zip archive.
    explicit ZipParts(const QByteArray& bytes);
    ~ZipParts();
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;
    // The part's bytes; false when the archive has no such part. Throws
    // WorkbookError (Damaged) when the part cannot be unpacked.
    bool read(std::string_view name, XmlPart& out) const;

private:
    ZipMemory memory_;
    void* archive_ = nullptr;
};

}  // namespace pedimora
