/*
 * Passes the question whether an old database can be filled on to cavDriverWriteProblem() and
 * holds the short and the long text for when it cannot.
 */
#include "gui/cav_destination.h"

#include "domain/messages.h"

namespace pedimora {

Notice cavDestinationProblem(const AppSettings& settings) { return cavDriverWriteProblem(settings); }

QString cavDestinationUnavailableNote()
{
    return QStringLiteral("Not possible on this computer:\nconvert to New Pedimora instead.");
}

QString cavDestinationUnavailableDetails(const QString& problem)
{
    // Line ends become plain \n like the rest; replace() changes its own string, hence the copy.
    return QStringLiteral("Filling an old Pedimora database (.cav) needs the Microsoft Access driver of Windows, which "
                          "this computer does not have.\n"
                          "Convert to New Pedimora (Multi-platform) instead: the current Pedimora program opens that "
                          "file on Windows, Mac and Linux.\n\n"
                          "For whoever sets up this computer: ")
        + QString(problem).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace pedimora
