#include "domain/missing_value.h"

#include <array>

namespace pedimora {

bool isMissingValue(QByteArrayView utf8)
{
    // The markers are ASCII and short: anything else is answered by its length.
    if (utf8.isEmpty() || utf8.size() > 7) return false;
    static constexpr std::array<const char*, 8> markers{"na", "n/a", "#n/a", "null", "none", "unknown", "-", "?"};
    for (const char* marker : markers)
        if (utf8.compare(QByteArrayView(marker), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace pedimora
