#pragma once
// The XML parts of a zipped workbook (.xlsx, .ods) unpacked with minizip
// and parsed with liborcus's SAX parsers: the readers keep only what a
// sheet's cells need, as the parts stream by.

#include "csv/workbook_source.h"

#include <orcus/sax_ns_parser.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/xml_namespace.hpp>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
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
// clearAttributes(). Their strings are reused from element to element.
class AttributeHandler : public orcus::sax_ns_handler {
public:
    void attribute(std::string_view, std::string_view) {}
    void attribute(const orcus::sax_ns_parser_attribute& a)
    {
        if (count_ == attributes_.size()) attributes_.emplace_back();
        Attribute& kept = attributes_[count_++];
        kept.ns = nsOf(a.ns);
        kept.name.assign(a.name);
        kept.value.assign(a.value);
    }
    // From the parser without namespaces: ns is the prefix.
    void attribute(const orcus::sax::parser_attribute& a)
    {
        if (count_ == attributes_.size()) attributes_.emplace_back();
        Attribute& kept = attributes_[count_++];
        kept.ns = a.ns;
        kept.name.assign(a.name);
        kept.value.assign(a.value);
    }

protected:
    // The attribute's value; an empty ns matches any namespace.
    const std::string* attributeValue(std::string_view ns, std::string_view name) const
    {
        for (size_t i = 0; i < count_; ++i)
            if ((ns.empty() || attributes_[i].ns == ns) && attributes_[i].name == name) return &attributes_[i].value;
        return nullptr;
    }
    void clearAttributes() { count_ = 0; }
    template<typename Visit>
    void forEachAttribute(Visit visit) const
    {
        for (size_t i = 0; i < count_; ++i) visit(attributes_[i].ns, attributes_[i].name, attributes_[i].value);
    }

private:
    struct Attribute {
        std::string_view ns;
        std::string name;
        std::string value;
    };
    std::vector<Attribute> attributes_;
    size_t count_ = 0;
};

// An AttributeHandler for the parser that leaves names unresolved, which
// resolves the prefixes itself as elements declare them (xmlns
// attributes), only for the names a reader asks about: much faster on a
// large part than the namespace-aware parser resolving every name.
// start_element calls enterElement() first, end_element leaveElement()
// last.
class PrefixedAttributeHandler : public AttributeHandler {
protected:
    void enterElement()
    {
        ++depth_;
        bool declared = false;
        forEachAttribute([&](std::string_view ns, std::string_view name, const std::string& value) {
            if (ns == "xmlns") bindings_.push_back(Binding{std::string(name), value, depth_});
            else if (ns.empty() && name == "xmlns") bindings_.push_back(Binding{std::string(), value, depth_});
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
    // The namespace a prefix stands for here; empty when none.
    std::string_view uriOf(std::string_view prefix)
    {
        for (const Cached& c : cache_)
            if (c.known && c.prefix == prefix) return c.uri;
        std::string_view uri;
        for (auto b = bindings_.rbegin(); b != bindings_.rend(); ++b)
            if (b->prefix == prefix) {
                uri = b->uri;
                break;
            }
        Cached& slot = cache_[next_++ % cache_.size()];
        slot = Cached{true, prefix, uri};
        // The prefix's text lives in the part, which outlives the cache.
        return uri;
    }
    // The value of the attribute of that namespace and name.
    const std::string* attributeIn(std::string_view uri, std::string_view name)
    {
        const std::string* found = nullptr;
        forEachAttribute([&](std::string_view ns, std::string_view n, const std::string& value) {
            if (!found && n == name && uriOf(ns) == uri) found = &value;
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
        std::string_view prefix, uri;
    };
    std::vector<Binding> bindings_;
    std::array<Cached, 4> cache_{};
    size_t next_ = 0;
    int depth_ = 0;
};

// liborcus's SAX parser (0.17) reads past the end of an XML text cut off
// inside a tag (found by fuzzing): every part is read with zero bytes after
// it, which it does not parse and which end such a read.
constexpr size_t kXmlPadding = 16;

// A part as read by ZipParts::read, padding included.
template<typename Handler>
void parseXml(const std::vector<unsigned char>& xml, Handler& handler)
{
    if (xml.size() < kXmlPadding) return;
    orcus::xmlns_repository repository;
    orcus::xmlns_context context = repository.create_context();
    orcus::sax_ns_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), xml.size() - kXmlPadding, context,
                                         handler);
    parser.parse();
}

// The same without resolving namespaces, for parts whose elements are
// matched by their local names only: much faster on a large sheet.
template<typename Handler>
void parseXmlByLocalNames(const std::vector<unsigned char>& xml, Handler& handler)
{
    if (xml.size() < kXmlPadding) return;
    orcus::sax_parser<Handler> parser(reinterpret_cast<const char*>(xml.data()), xml.size() - kXmlPadding, handler);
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
// anything is allocated for it, and an entry is unpacked in steps up to
// the size it really has.
class ZipParts {
public:
    // Throws WorkbookError (Damaged) when the bytes are no zip archive.
    explicit ZipParts(const QByteArray& bytes);
    ~ZipParts();
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;
    // The part's bytes and kXmlPadding zero bytes; false when the archive
    // has no such part. Throws WorkbookError (Damaged) when the part cannot
    // be unpacked.
    bool read(std::string_view name, std::vector<unsigned char>& out) const;

private:
    ZipMemory memory_;
    void* archive_ = nullptr;
};

}  // namespace pedimora
