#include "engine/Error.h"
#include "engine/Runtime.h"
#include "engine/RuntimeDatabases.h"
#include "engine/Termination.h"
#include "engine/Transaction.h"
#include "privileges/gdata_un.h"
#include "platform/Help.h"
#include "privileges/App.h"
#include "privileges/grant_un.h"
#include "privileges/logo.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace {

// With DUNMOOR_FIRST_SCREEN_REPORT set, the program ends as soon as its
// first screen is painted and prints when that was (the monotonic clock's
// nanoseconds, which the process that started it reads too) and its peak
// resident set in bytes: how long a start takes is measured on the program
// itself.
void reportFirstScreen(QWidget &window)
{
    window.grab(); // every visible widget painted once
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    long long peak = -1;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    std::printf("first-screen %lld %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()), peak);
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    engine::Runtime::prepare();

    // SIGTERM, SIGINT and SIGHUP: the open transaction rolled back and the event
    // loops ended (an open question closes unanswered), instead of the
    // client library shutting the connection down under a running program.
    // A signal that comes before exec() is acted on there, since exec()
    // would forget it.
    static bool terminated = false;
    engine::handleTerminationSignals(&app, [] {
        terminated = true;
        if (GrantData)
            engine::rollbackQuietly(GrantData->grantdb);
        QCoreApplication::exit(0);
    });

    engine::ensureRuntimeDatabases();

    auto *splash = new TLorvaneLogo;
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    QApplication::setApplicationName(QStringLiteral("LorvanePro"));
    platform::HelpService::instance().setHelpFolder(QApplication::applicationDirPath() + QStringLiteral("/help"));

    QStringList args = QApplication::arguments();
    args.removeFirst();
    Lorvane32 forms(args);
    forms.main->setSplash(splash); // freed at the end of the first show
    forms.main->show();
    if (terminated)
        return 0;
    if (qEnvironmentVariableIsSet("DUNMOOR_FIRST_SCREEN_REPORT"))
        QTimer::singleShot(0, forms.main.get(), [&forms] { reportFirstScreen(*forms.main); });
    return app.exec();
}
