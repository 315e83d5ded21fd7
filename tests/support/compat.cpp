/*
 * Keeps small lookups on names, ids, dates and columns, each a thin layer over the SQLite, ODBC or
 * date classes. They hold no state, and the text lookups answer a failure with empty text, so a
 * caller cannot tell it from "not found".
 */
#include "compat.h"

#include "domain/normalise.h"

namespace pedimora {

QString rcr(const QString& text)
{
    QString result = text;
    // "a\r\nb" becomes "a - b"; a CR or LF on its own stays.
    return result.replace(QLatin1String("\r\n"), QLatin1String(" - "));
}

QString getNameFromId(sql::Database& db, const QString& id)
{
    if (id.isEmpty() || !db.isOpen()) return QString(QLatin1String(""));
    sql::Statement query(db, QStringLiteral("SELECT name FROM tree WHERE id = ?1"));
    query.bind(1, id);
    // No matching row and a failed query both end here.
    if (query.step() != sql::Statement::Step::Row) return QString(QLatin1String(""));
    return query.text(0).isNull() ? QString(QLatin1String("")) : query.text(0);
}

std::optional<QDate> CDate(const QString& text, const QLocale& locale)
{
    return DateReader(locale).read(text);
}

QString cavFieldName(odbc::Connection& connection, const QString& table, const QString& column)
{
    for (const QString& name : connection.columns(table))
        if (name.compare(column, Qt::CaseInsensitive) == 0) return name.toLower();
    return QString(QLatin1String(""));
}

QString getIdFromCavName(const AppSettings& settings, const QString& path, const QString& name)
{
    odbc::Connection connection;
    StoreError error;
    if (!connectCav(connection, settings, path, &error)) return QString(QLatin1String(""));
    CavNameIndex index;
    if (!buildCavNameIndex(connection, &index)) return QString(QLatin1String(""));
    return index.idFor(name);
}

}  // namespace pedimora
