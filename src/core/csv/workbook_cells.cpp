/*
 * Turns typed spreadsheet values into cell text and tidies text cells. For a formula's cached
 * number the .xls record walk first classifies the cell's format with numberShownBy or
 * numberShownByBuiltIn, then calls serialDateText, timeText or numberText to match. Both date
 * routes, serial and ISO, end in dateTimeText, so they share one layout and one range check. A
 * value that cannot be shown comes back as an empty string, not as an exception. Nothing is kept
 * between calls except the flag a CellCleaning is built with.
 */
#include "csv/workbook_cells.h"

#include "csv/csv_grid.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace pedimora {

std::string numberText(double value)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return "0";  // also -0
    // Registration numbers and weights read as written: fixed notation in
    // the range where it stays short, the shortest of both outside it.
    char buffer[64];
    const double magnitude = std::fabs(value);
    const auto result = magnitude >= 1e-5 && magnitude < 1e15
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the end pointer it returns sets the length.
    return std::string(buffer, result.ptr);
}

namespace {

std::string dateTimeText(const QDate& date, int secondsOfDay)
{
    // QDate rejects impossible days such as 30 February, and the year limits keep "%04d" at four
    // digits.
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) return {};
    char text[32];
    if (secondsOfDay == 0) {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    } else {
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                      secondsOfDay / 3600, secondsOfDay / 60 % 60, secondsOfDay % 60);
    }
    return text;
}

}  // namespace

std::string serialDateText(double serial, int originYear, int originMonth, int originDay)
{
    // Beyond 9999-12-31 in either date system, or before the origin.
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466.0) return {};
    double whole = std::floor(serial);
    // Rounding to whole seconds can reach a full day: a fraction of 0.999999 is 86399.9 seconds
    // and rounds to 86400. The carry below then moves to midnight of the next day, where the text
    // would otherwise read 24:00:00.
    long long seconds = std::llround((serial - whole) * 86400.0);
    if (seconds >= 86400) {
        whole += 1;
        seconds -= 86400;
    }
    QDate origin(originYear, originMonth, originDay);
    // Excel counts a 29 February 1900 that never was: its serials before
    // 60 are one day later than their count from 30 December 1899.
    if (origin == QDate(1899, 12, 30) && whole >= 1 && whole < 60) whole += 1;
    // From the 1899 origin, serial 1 is moved to 2 and gives 1900-01-01, while 61 is left alone
    // and gives 1900-03-01. Serials 59 and 60 both give 1900-02-28.
    return dateTimeText(origin.addDays(qint64(whole)), int(seconds));
}

std::string isoDateText(std::string_view iso)
{
    // Succeeds only if the whole field is consumed, so "2x" is refused although from_chars would
    // accept its first digit. The length test comes first because a string_view has no terminator
    // to stop at.
    auto number = [&](size_t from, size_t length, int& out) {
        if (iso.size() < from + length) return false;
        const auto r = std::from_chars(iso.data() + from, iso.data() + from + length, out);
        return r.ec == std::errc() && r.ptr == iso.data() + from + length;
    };
    int year = 0, month = 0, day = 0;
    // The size test must stand before iso[4] and iso[7] are read. Month and day ranges are left to
    // QDate's validity check.
    if (!number(0, 4, year) || iso.size() < 10 || iso[4] != '-' || !number(5, 2, month) || iso[7] != '-' ||
        !number(8, 2, day))
        return {};
    int seconds = 0;
    if (iso.size() > 10) {
        int hour = 0, minute = 0, second = 0;
        // What follows the seconds is ignored: "2006-07-27T14:35:27.5" gives "2006-07-27
        // 14:35:27".
        if (iso[10] != 'T' || !number(11, 2, hour) || iso.size() < 19 || iso[13] != ':' || !number(14, 2, minute) ||
            iso[16] != ':' || !number(17, 2, second) || hour > 23 || minute > 59 || second > 59)
            return {};
        seconds = hour * 3600 + minute * 60 + second;
    }
    return dateTimeText(QDate(year, month, day), seconds);
}

NumberShown numberShownBy(std::string_view code)
{
    // Only the first section (positive numbers) counts; quoted text,
    // escaped characters, fill and padding characters and bracketed parts
    // (colours, conditions, locales) show nothing of the value. "[h]" is
    // elapsed time.
    bool date = false, time = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            if (end == std::string_view::npos) break;
            // Resumes after the closing quote, so the letters in 0" days" do not make it a date.
            i = end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            if (end == std::string_view::npos) break;
            const char first = end > i + 1 ? char(code[i + 1] | 0x20) : 0;
            if (first == 'h' || first == 'm' || first == 's') time = true;
            i = end;
        } else {
            // Setting bit 0x20 folds capitals to lower case. An "m" decides nothing here, as it
            // can mean months or minutes: "mm:ss" is a time through its "s".
            switch (c | 0x20) {
            case 'd':
            case 'y': date = true; break;
            case 'h':
            case 's': time = true; break;
            default: break;
            }
        }
    }
    // A date outranks a time, so "yyyy-mm-dd hh:mm" is a Date and its time of day is kept by
    // serialDateText.
    if (date) return NumberShown::Date;
    return time ? NumberShown::Time : NumberShown::Number;
}

NumberShown numberShownByBuiltIn(std::size_t id)
{
    // ECMA-376 18.8.30: 14-17 and 22 are dates, 18-21 and 45-47 times; 27-36
    // and 50-58 are the East Asian dates.
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
        return NumberShown::Date;
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return NumberShown::Time;
    return NumberShown::Number;
}

std::string timeText(double serial)
{
    if (!std::isfinite(serial)) return {};
    // Whole days are dropped, and floor keeps the fraction positive for negative serials: -0.25
    // gives 18:00:00. The remainder turns a value rounded up to 86400 into 00:00:00.
    long long seconds = std::llround((serial - std::floor(serial)) * 86400.0) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// The result is a view into raw or into scratch, so it holds only while both are alive and
// unchanged; copy it before using the same scratch for another cell.
std::string_view CellCleaning::clean(std::string_view raw, std::string& scratch) const
{
    const auto trimmed = [](std::string_view text) {
        const QByteArrayView t = trimmedUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
        return std::string_view(t.data(), size_t(t.size()));
    };
    // Most cells have nothing to change but their ends.
    bool plain = true;
    for (const char c : raw)
        if (c == '"' || c == '\r' || c == '\n' || (c == '\'' && apostrophesToDollar_)) {
            plain = false;
            break;
        }
    if (plain) return trimmed(raw);
    scratch.clear();
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') continue;
        if (c == '\r' || c == '\n') {
            scratch += "\r\n";
            // Takes the LF of a CR LF pair along with its CR, or one break would become two.
            if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\'' && apostrophesToDollar_) {
            scratch += '$';
        } else {
            scratch += c;
        }
    }
    // Trimming comes last, so spaces that stood just inside deleted quotes go too.
    return trimmed(scratch);
}

}  // namespace pedimora
