#pragma once
// Ids as nearly every herd writes them: plain decimal digits.

#include <QByteArrayView>
#include <QStringView>

#include <optional>

namespace pedimora {

namespace detail {
inline char16_t codeOf(QChar c) { return c.unicode(); }
inline char16_t codeOf(char c) { return char16_t(static_cast<unsigned char>(c)); }
}  // namespace detail

// The number an id spells when it is 1 to 18 decimal digits (so that it
// fits a qint64) without a leading zero, "0" aside: such an id is that
// number wherever ids are compared, while "07" is not "7" as text. Nothing
// for any other id. Read straight from the text, for the hot loops.
template <typename View>
std::optional<qint64> plainIdValue(View id)
{
    const qsizetype n = id.size();
    if (n == 0 || n > 18 || (n > 1 && detail::codeOf(id[0]) == u'0')) return std::nullopt;
    qint64 value = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = detail::codeOf(id[i]);
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace pedimora
