#include "csv/findings.h"

#include "domain/messages.h"
#include "stores/field_format.h"

namespace pedimora {

namespace {

QString listed(const Examples& examples)
{
    return tallyLines(examples).join(kEol);
}

}  // namespace

QString findingsSummary(const ImportFindings& findings, const QString& separatorWord)
{
    QStringList parts;
    if (findings.linesInError > 0)
        parts << QStringLiteral("%1 line(s) of the file had a different number of %2 than the headings row; they "
                                "were imported as they were split (see Converter Errors.txt on your Desktop).")
                     .arg(findings.linesInError)
                     .arg(separatorWord);
    if (findings.unreadableDates.count > 0)
        parts << QStringLiteral("%1 date(s) of birth could not be read as dates and were left empty:")
                         .arg(findings.unreadableDates.count) +
                     kEol + listed(findings.unreadableDates);
    if (findings.unreadableDatesBought.count > 0)
        parts << QStringLiteral("%1 date(s) bought could not be read as dates and were left empty:")
                         .arg(findings.unreadableDatesBought.count) +
                     kEol + listed(findings.unreadableDatesBought);
    if (findings.bySubstring.count > 0)
        parts << QStringLiteral("%1 parent name(s) matched no animal exactly and were linked to an animal whose name "
                                "contains them:")
                         .arg(findings.bySubstring.count) +
                     kEol + listed(findings.bySubstring);
    if (findings.unmatched.count > 0)
        parts << QStringLiteral("%1 parent name(s) matched no animal and were not linked:").arg(findings.unmatched.count) +
                     kEol + listed(findings.unmatched);
    if (findings.unnamed.count > 0)
        parts << QStringLiteral("%1 record(s) have no name and were imported without one:").arg(findings.unnamed.count) +
                     kEol + listed(findings.unnamed);
    return parts.join(kEol + kEol);
}

}  // namespace pedimora
