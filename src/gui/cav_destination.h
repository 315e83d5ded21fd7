#pragma once
// Whether this computer can fill an old Pedimora database (a CAV
// destination), and the window's words when it cannot.

#include "run/interaction.h"
#include "stores/app_settings.h"

#include <QString>

namespace pedimora {

// Its text is empty when the ODBC driver that the settings name is registered and can
// write (or when that cannot be told without a file: a DSN); otherwise the
// driver's own account of what is missing, for whoever sets up the computer.
Notice cavDestinationProblem(const AppSettings& settings);

// Shown under the disabled choice: the reason and the way forward, short.
QString cavDestinationUnavailableNote();
// Its tooltip: the same at length, then the driver's account (problem).
QString cavDestinationUnavailableDetails(const QString& problem);

}  // namespace pedimora
