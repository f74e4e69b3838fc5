#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

class GXApplicationUI;

// Start-up of the application process: the application's font classes,
// names, icon, the first window.
namespace GXApplication {

// Makes GXFontPanel the class of the shared font panel and GXFontManager
// that of the shared font manager, in that order. Called first thing in
// main(), before the QApplication or any window exists, so that the first
// request for either anywhere in the process yields the application's class.
void installFontClasses();

// Creates the QApplication, opens the first window and runs the loop;
// returns the loop's exit code.
int run(int argc, char** argv);

// The files named on the command line (everything after the program name
// that is not an option), as absolute paths; file URLs become their paths.
// URLs of the application's scheme go to `urls` instead.
QStringList documentArguments(const QStringList& arguments, QList<QUrl>* urls = nullptr);

struct LaunchArguments
{
    QStringList files;
    QList<QUrl> urls;
};
LaunchArguments launchArguments(const QStringList& arguments);

// The running application without its event loop and its instance socket:
// the registrations every process makes, the windows side with its document
// controller, and the engine renderer that controller hands out (made on
// its first request, kept until the session ends). run() starts one; a test
// starts one on the offscreen platform. Needs the QApplication.
class Session
{
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    GXApplicationUI& ui() const;
    // The launch steps, then the files and links named.
    void launch(const LaunchArguments& arguments);

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

} // namespace GXApplication
