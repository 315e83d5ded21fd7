#pragma once
// Typed workbook cells as text that reads back the same whatever the
// person's locale: numbers in the shortest form that gives the value back,
// dates as year-month-day (with the time of day when it is not midnight),
// which the date reading takes the same way in every locale.

#include <string>
#include <string_view>

namespace pedimora {

// "4", "5.5", "0.1", "123456789012"; never "4.0" nor an exponent between
// 1e-5 and 1e15. Empty for infinity and NaN.
std::string numberText(double value);

// A spreadsheet date serial (days since originYear-originMonth-originDay,
// the time of day as its fraction) as "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss";
// the 1900 date system's serials before 1 March 1900 count Excel's missing
// 29 February 1900. Empty when the serial is no date between the years 1
// and 9999.
std::string serialDateText(double serial, int originYear, int originMonth, int originDay);

// An ISO 8601 date or date-time ("2019-03-02", "2006-07-27T14:35:27.5") in
// the form above; empty when it is neither.
std::string isoDateText(std::string_view iso);

// What a number format code shows a number as: a date (with or without a
// time), a time of day only, or a number.
enum class NumberShown { Number, Date, Time };
NumberShown numberShownBy(std::string_view formatCode);
// The same for the formats built into Excel, by their number.
NumberShown numberShownByBuiltIn(std::size_t formatId);

// A cell's text cleaned as the CSV reading cleans a field: double quotes
// deleted, every line break made CR LF, apostrophes turned into "$" for the
// CAV import, and white space trimmed. Any thread may clean with it, each
// with a scratch of its own, which holds the text when it had to change.
class CellCleaning {
public:
    explicit CellCleaning(bool apostrophesToDollar) : apostrophesToDollar_(apostrophesToDollar) {}
    std::string_view clean(std::string_view raw, std::string& scratch) const;

private:
    bool apostrophesToDollar_;
};

// A time of day (the fraction of a serial) as "HH:mm:ss".
std::string timeText(double serial);

}  // namespace pedimora
