/*
 * Decides whether a cell's text stands for "no value". The UTF-16 and UTF-8 overloads share the
 * same templates, which trim spaces and tabs and then compare the whole text, so both encodings
 * follow one marker list.
 */
#include "domain/missing_value.h"

#include "domain/plain_id.h"

#include <array>

namespace pedimora {

namespace {

// The text without the spaces and tabs around it.
template <typename View>
View withoutSpaces(View text)
{
    auto blank = [&](qsizetype i) { return detail::codeOf(text[i]) == u' ' || detail::codeOf(text[i]) == u'\t'; };
    qsizetype from = 0, to = text.size();
    while (from < to && blank(from)) ++from;
    while (to > from && blank(to - 1)) --to;
    return text.sliced(from, to - from);
}

// Every marker is plain ASCII, so a text with any other character is none.
template <typename View>
bool isMarker(View cell)
{
    static constexpr std::array<const char*, 8> kMarkers{"na", "n/a", "#n/a", "null", "none", "unknown", "-", "?"};
    const View text = withoutSpaces(cell);
    const qsizetype length = text.size();
    // A blank cell gives false here, so callers must test for emptiness themselves. 7 is the
    // length of "unknown", the longest marker; a longer one needs a higher limit.
    if (length == 0 || length > 7) return false;
    for (const char* marker : kMarkers) {
        qsizetype i = 0;
        for (; i < length && marker[i] != '\0'; ++i) {
            char16_t c = detail::codeOf(text[i]);
            if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
            if (c != char16_t(marker[i])) break;
        }
        // Both must end together: "n" or "nab" does not match "na".
        if (i == length && marker[i] == '\0') return true;
    }
    return false;
}

// Only a single "0" counts, so " 0 " matches but "00" does not.
template <typename View>
bool isZero(View cell)
{
    const View text = withoutSpaces(cell);
    return text.size() == 1 && detail::codeOf(text[0]) == u'0';
}

}  // namespace

bool isMissingValue(QStringView text)
{
    return isMarker(text);
}

bool isMissingValue(QByteArrayView utf8)
{
    return isMarker(utf8);
}

bool isMissingId(QStringView text, bool zeroIsMarker)
{
    return (zeroIsMarker && isZero(text)) || isMarker(text);
}

bool isMissingId(QByteArrayView utf8, bool zeroIsMarker)
{
    return (zeroIsMarker && isZero(utf8)) || isMarker(utf8);
}

}  // namespace pedimora
