/*
 * Words what is said before a run starts, when it completes and after it stops; the functions only
 * return text and leave the showing to their caller. Paths pass through QDir::toNativeSeparators,
 * so on Windows they appear with backslashes.
 */
#include "domain/run_messages.h"

#include <QDir>

namespace pedimora {

QString noFileChosenText()
{
    return QStringLiteral("Please choose a file to convert.");
}

QString noFileTypesChosenText()
{
    return QStringLiteral("Please select file type options");
}

QString alreadyInFormatText(const QString& kind)
{
    // The kinds are compared with their letter case: "CSV" gets the empty text, just as an unknown
    // kind does. A caller can therefore take an empty result to mean that there is nothing to
    // object to.
    if (kind == QLatin1String("csv")) return QStringLiteral("File is already in selected format (csv)");
    if (kind == QLatin1String("rsd")) return QStringLiteral("File is already in selected format (rsd/cax)");
    if (kind == QLatin1String("cav")) return QStringLiteral("File is already in selected format (cav)");
    return {};
}

QString alreadySpreadsheetText()
{
    return QStringLiteral("File is already a spreadsheet: convert it to RSD or CAV.");
}

QString completionText(Completion completion)
{
    // Operation leaves the switch for the general sentence below, which also serves a value that
    // has no case of its own.
    switch (completion) {
    case Completion::Export: return QStringLiteral("Export completed");
    case Completion::Conversion: return QStringLiteral("Conversion completed");
    case Completion::Operation: break;
    }
    return QStringLiteral("Operation completed");
}

QString sourceNotPlainFileText(const QString& source)
{
    return QStringLiteral("%1 is not a file that can be converted (it is a folder, a pipe or a device). Nothing "
                          "was converted.")
        .arg(QDir::toNativeSeparators(source));
}

QString replacesSourceText(const QString& destination, const QString& source)
{
    // Both paths go into one arg call, which fills the markers in a single pass. With two chained
    // calls, a destination whose name contains "%2" would have the source written into it.
    return QStringLiteral("The new file %1 would replace the file being converted, %2, which is the same file. "
                          "Nothing was converted: rename the source file or give another destination.")
        .arg(QDir::toNativeSeparators(destination), QDir::toNativeSeparators(source));
}

QString outOfMemoryText()
{
    // QStringLiteral lays the text out at compile time, so making it asks for no heap memory at a
    // moment when there may be none.
    return QStringLiteral("The converter ran out of memory, so the conversion stopped. Nothing was changed: "
                          "any earlier file is as it was.");
}

QString cavKeptAfterCancelText(const QString& database)
{
    return QStringLiteral("Conversion cancelled.\r\nThe CAV database %1 was kept: the converter fills it but "
                          "never deletes it.")
        .arg(QDir::toNativeSeparators(database));
}

QString incompleteKeptText(const QString& kept, const QString& earlier)
{
    // An empty earlier means that no other file held the name, so the sentence about it is left
    // out.
    if (earlier.isEmpty()) return QStringLiteral("The incomplete file was kept as %1.").arg(QDir::toNativeSeparators(kept));
    return QStringLiteral("The incomplete file was kept as %1.\r\nThe earlier file %2 is as it was.")
        .arg(QDir::toNativeSeparators(kept), QDir::toNativeSeparators(earlier));
}

QString incompleteNotKeptText(const QString& destination, const QString& detail)
{
    // The line break is passed as a value between the path and the detail. All three are filled in
    // one pass, so percent signs in the path or in the store's words stay as they are.
    return QStringLiteral("The incomplete file could not be kept as %1:%2%3")
        .arg(QDir::toNativeSeparators(destination), QStringLiteral("\r\n"), detail);
}

}  // namespace pedimora
