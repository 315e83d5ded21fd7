#pragma once
// The XML parts of a zipped workbook (.xlsx, .ods) through liborcus's zip
// reader and namespace-aware SAX parser: the readers keep only what a
// sheet's cells need, as the parts stream by.

#include "csv/workbook_source.h"

#include <orcus/sax_ns_parser.hpp>
#include <orcus/sax_parser.hpp>
#include <orcus/xml_namespace.hpp>
#include <orcus/zip_archive.hpp>
#include <orcus/zip_archive_stream.hpp>

#include <QByteArray>

#include <algorithm>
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

private:
    struct Attribute {
        std::string_view ns;
        std::string name;
        std::string value;
    };
    std::vector<Attribute> attributes_;
    size_t count_ = 0;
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

// A zip archive over a file's bytes, which it keeps.
class ZipParts {
public:
    explicit ZipParts(const QByteArray& bytes)
        : bytes_(bytes),
          stream_(reinterpret_cast<const uint8_t*>(bytes_.constData()), size_t(bytes_.size())),
          archive_(&stream_)
    {
        archive_.load();
    }
    // The part's bytes and kXmlPadding zero bytes; false when the archive
    // has no such part.
    bool read(std::string_view name, std::vector<unsigned char>& out) const
    {
        if (!archive_.read_file_entry(name, out)) return false;
        out.resize(out.size() + kXmlPadding, 0);
        return true;
    }

private:
    QByteArray bytes_;
    orcus::zip_archive_stream_blob stream_;
    orcus::zip_archive archive_;
};

}  // namespace pedimora
