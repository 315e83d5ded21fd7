/*
 * Asks before an earlier converted file is replaced, and words the message for a write that
 * failed.
 */
#include "domain/run_messages.h"

#include "run/interaction.h"
#include "stores/field_format.h"

#include <QDir>
#include <QFileInfo>

namespace pedimora {

bool confirmOverwrite(const QString& destination, Interaction& ui)
{
    // exists() follows links, so a link whose target is gone counts as absent; isSymLink() catches
    // it and the question is still asked.
    if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink()) return true;
    if (ui.ask(Question::Overwrite, QStringLiteral("Overwrite file"),
               QStringLiteral("This file has been converted before. Do you want to overwrite the old converted file?")))
        return true;
    ui.message(QStringLiteral("Rename or move your old converted file and try again."));
    return false;
}

QString writeFailedText(const QString& path, const QString& cause)
{
    // The texts go in with one arg call, so a "%1" inside the path or cause is not filled in
    // again.
    return QStringLiteral("The new file %1 could not be written: %2%3The conversion stopped; no new file was made, "
                          "and an earlier file of that name is as it was.")
        .arg(QDir::toNativeSeparators(path), cause, kEol);
}

}  // namespace pedimora
