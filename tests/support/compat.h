#pragma once
// Functions of the older program that the converters no longer call, kept
// (with their tests) for traceability: the tests pin down what they did.

#include "stores/cav_database.h"
#include "stores/app_settings.h"
#include "stores/sqlite_db.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>

namespace pedimora {

// rcr ("remove carriage returns"): every CR LF to " - ". The converters use
// flattenLineBreaks.
QString rcr(const QString& text);

// The name of the animal with this id in tree, as stored; empty when the id
// matches none or the query fails. The converters read AnimalNames once.
QString getNameFromId(sql::Database& db, const QString& id);

// A date, or none when the text is not a date (DateReader::read).
std::optional<QDate> CDate(const QString& text, const QLocale& locale = QLocale::system());

// The name of the table's column that equals column (letter case ignored),
// in lower case; empty when the table has no such column.
QString cavFieldName(odbc::Connection& connection, const QString& table, const QString& column);

// The id of the first animal of the CAV database at path named
// name (stored text form, letter case ignored), or the empty text; every
// failure gives the empty text. One connection per call: converters build a
// CavNameIndex once instead.
QString getIdFromCavName(const AppSettings& settings, const QString& path, const QString& name);

}  // namespace pedimora
