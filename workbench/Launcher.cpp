/*
 * Starts the lorvane program or a second copy of this program with the browser window's
 * connection, and runs the launch dialog that offers the second copy. Each start builds a
 * platform::LaunchRequest from a ConnectionTriple and hands it to platform::LaunchProgram, which
 * reports only whether the program started. The lorvane path comes from the workbench settings or,
 * when none is stored, from a folder beside this program's own file.
 */
#include "workbench/Launcher.h"

#include "platform/Modal.h"
#include "platform/Settings.h"
#include "workbench/fBrowser.h"
#include "workbench/fLaunch.h"

#include <QApplication>

namespace launcher {

// Section and value name of the setting that holds the lorvane path: lorvanePrefix reads it, and
// lorvaneRequest names it as storeIn.
const QString kLorvaneSection = QStringLiteral("lorvane");
const QString kLorvaneValue = QStringLiteral("lorvane");

namespace {
const QString kCopyFlag = QStringLiteral("Y");
} // namespace

QString ownProgramPath()
{
    return QCoreApplication::applicationFilePath();
}

// For "/opt/wb/app" the last '/' is at index 7, so the result is "/opt/wb/" followed by the fixed
// subpath, trailing space included.
QString defaultLorvanePrefix(const QString &programPath)
{
    // The folder part keeps its final separator; a bare program name leaves
    // none, and the path is then relative.
    return programPath.left(programPath.lastIndexOf(QLatin1Char('/')) + 1)
           + QStringLiteral("Lorvane32Pro/lorvane32 ");
}

QString lorvanePrefix(const QString &programPath)
{
    const QString stored =
        platform::Settings(platform::Settings::WorkbenchKey).readString(kLorvaneSection, kLorvaneValue, QString());
    // An empty stored value counts as none, so the default beside the program is used.
    return stored.isEmpty() ? defaultLorvanePrefix(programPath) : stored;
}

QStringList lorvaneArguments(const ConnectionTriple &connection)
{
    // Without an alias no arguments are passed at all, so user and password are dropped too.
    if (connection.alias.isEmpty())
        return {};
    return {connection.alias, connection.user, connection.password};
}

QStringList secondCopyArguments(const ConnectionTriple &connection)
{
    // Unlike lorvaneArguments, this always gives four arguments, the "Y" flag last, even when the
    // alias is empty.
    return {connection.alias, connection.user, connection.password, kCopyFlag};
}

platform::LaunchRequest lorvaneRequest(const ConnectionTriple &connection, const QString &programPath)
{
    platform::LaunchRequest r;
    r.program = lorvanePrefix(programPath);
    r.arguments = lorvaneArguments(connection);
    // Waits for the program to end, unlike the second copy.
    r.wait = true;
    r.caption = QStringLiteral("Lorvane32Pro");
    r.prompt = QStringLiteral("Enter full path to the Lorvane32Pro");
    r.storeIn = platform::SettingsValue{platform::Settings(platform::Settings::WorkbenchKey), kLorvaneSection,
                                        kLorvaneValue};
    return r;
}

platform::LaunchRequest secondCopyRequest(const ConnectionTriple &connection, const QString &programPath)
{
    platform::LaunchRequest r;
    r.program = programPath;
    r.arguments = secondCopyArguments(connection);
    r.wait = false;
    r.caption = QStringLiteral("MarrowbyPro");
    r.prompt = QStringLiteral("Enter full path to the Marrowby");
    return r;
}

bool StartLorvane(const ConnectionTriple &connection, const QString &programPath)
{
    return platform::LaunchProgram(lorvaneRequest(connection, programPath)).started;
}

bool LaunchSecondCopy(const ConnectionTriple &connection, const QString &programPath)
{
    return platform::LaunchProgram(secondCopyRequest(connection, programPath)).started;
}

ConnectionTriple currentConnection(const TfmBrowser &window)
{
    return {window.CurrentAlias, window.LoginUser, window.LoginPassword};
}

void GoLorvane(TfmBrowser &window)
{
    // The window takes no input until the privilege manager ends: the busy
    // look and the hourglass say so.
    window.StatusFailed = false;
    window.SetBusy();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The start's result is not checked, and the window is made ready again either way.
    StartLorvane(currentConnection(window));
    TfmBrowser::DefaultCursor();
    window.SetReady();
    if (!window.IsConnected)
        window.ShowNoEvents(); // the look before the first connect
}

bool RunLaunchDialog(TfmBrowser &window, TFmLaunch &dialog, const QString &programPath)
{
    // Returns false only when the second copy fails to start; every other dialog result, unknown
    // ones included, returns true.
    switch (platform::execModal(dialog)) {
    case TFmLaunch::ContinueResult:
        window.repaint();
        return true;
    case TFmLaunch::LaunchCopyResult:
        window.repaint();
        if (!LaunchSecondCopy(currentConnection(window), programPath))
            return false;
        window.ShowMessage(QStringLiteral("Press OK button after 2nd copy successful start"));
        return true;
    default:
        return true;
    }
}

} // namespace launcher
