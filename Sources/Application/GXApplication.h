#pragma once

#include <QStringList>

// Start-up of the application process: names, icon, the first window.
namespace GXApplication {

// Creates the QApplication, opens the first window and runs the loop;
// returns the loop's exit code.
int run(int argc, char** argv);

// The files named on the command line (everything after the program name
// that is not an option), as absolute paths.
QStringList documentArguments(const QStringList& arguments);

} // namespace GXApplication
