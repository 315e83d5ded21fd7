#pragma once
// Shared operations of the windows: font sizing, the version text, the
// file types of the open dialogs, the other breeding program's database,
// the help page and starting outside programs.

#include "dispatch/version.h"

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace pedimora {

// The one font size of every text control.
int targetFontSize();
// Gives every label, text field, option button, group box, check box, combo
// box, push button, list, tab panel, tool button and text area of window
// (its own controls only, not those of other windows) the target size.
// Only the size changes; bold and the geometry stay.
void setFontSize(QWidget* window);
// Makes the window's text controls at least as large as their text needs,
// so nothing is clipped with the fonts at hand. Controls that would overlap
// what lies below them push it (and the window) down.
void fitControlsToText(QWidget* window);


// A path typed as in a shell: "~" alone or at the start of "~/..." stands
// for the home folder; anything else ("~name", "a/~") stays as it is.
QString expandHomeFolder(const QString& path);

// Open-dialog filters of the three file-type sets.
QString databaseFilesFilter();   // "Database Files (*.cax *.rsd)"
QString csvFilesFilter();        // "Spreadsheets (*.csv *.txt *.xlsx *.ods *.xls)"
QString cavFilesFilter();        // "Old Pedimora Database (*.cav)"

// True when the other breeding program's database (matewell/database.sdf
// under Documents) exists.
bool matewellInstalled();

// The vendor's online help that the setting vendorWebSite names: a host
// name (its page "/converter_help.htm" over http) or a whole http or https
// address. An invalid address, with *refusal saying why, for anything else
// (another scheme, characters no address holds).
QUrl helpAddress(const QString& vendorWebSite, QString* refusal);
// The one-line page that sends a browser on to address, the address escaped
// for HTML.
QString helpPageText(const QUrl& address);
inline constexpr const char* kHelpPageName = "Pedimora Converter Help.htm";
// Writes text (UTF-8, no line ending) as the help page into folder through
// the output writer. The path written, or empty text with *error.
QString writeHelpPage(const QString& folder, const QString& text, QString* error);

// Where the old breeding program is looked for, in order: beside the
// converter, then in the applications folder (with and without ".exe").
QStringList pedimoraCandidates(const QString& programFolder, const QString& applicationsFolder);
// The system's folder of installed applications.
QString applicationsFolder();
// Starts the file at path (a program, or a file for its default handler)
// without waiting. True when it was started.
bool launchFile(const QString& path);

}  // namespace pedimora
