#pragma once

#include <QString>

namespace engine {

// Where the Firebird engine of this process finds its configuration, lock and
// temp folders. Nothing in the system's own Firebird configuration is touched:
// FIREBIRD points at a folder of ours holding firebird.conf and databases.conf
// (plugins and messages still come from the system installation).
//
// Layout of the root folder:
//   firebird.conf, databases.conf   written on first start, never rewritten
//   lock/   FIREBIRD_LOCK, shared by every process opening the same database
//   tmp/    FIREBIRD_TMP
//   external/   the only folder external tables may use (debug tables)
//   data/   the sample database
//   security3.fdb   the loopback server's own user database
//   intl/   copies of the system's character-set module (fbintl.conf and
//           libfbintl.so), renewed at every start when they differ: the
//           engine loads it only from here, and neither a link to the
//           system's folder nor links to its files are taken
struct RuntimePaths {
    QString root;
    QString lock;
    QString tmp;
    QString external;
    QString data;
    QString securityDatabase;
    // The system folder the character-set module was copied from; empty
    // when none was found (then only the engine's built-in sets work).
    QString intlSource;
    int port = 0; // loopback server port (RemoteServicePort)
};

class Runtime {
public:
    // Sets up the environment before the first client-library call. An
    // explicit root wins; otherwise FIREBIRD when already set; otherwise the
    // per-user folder. Creates the folders and writes the configuration files
    // when they are missing. Safe to call more than once.
    static const RuntimePaths &prepare(const QString &root = QString());
    static const RuntimePaths &paths();

    static QString defaultRoot();
    static int defaultPort();
    // The text written to firebird.conf (SuperClassic, so the workbench, its
    // second copy and the privilege manager can open one database at once).
    static QString configText(const RuntimePaths &paths);
    // Path of the sample database the SAMPLE alias points at.
    static QString sampleDatabasePath();
    // The alias configuration file of this user.
    static QString aliasFilePath();
    // The folder where the engine behind serverName takes external tables,
    // with its closing slash, when that engine reads this process's
    // firebird.conf: the embedded engine (a plain path) or the loopback
    // server on our port. Empty for any other server, whose rules we cannot know.
    static QString ownExternalFolder(const QString &serverName);

    // The client library file this process loaded, links resolved.
    static QString clientLibraryPath();
    // The folder holding fbintl.conf and libfbintl.so that belongs to the
    // client library at clientLibrary: the distribution's layout
    // (<libdir>/firebird/<major.minor>/intl beside <libdir>/libfbclient.so.<version>)
    // or Firebird's own (<prefix>/intl beside <prefix>/lib). Empty when
    // neither holds both files. scripts/fbserver follows the same rule.
    static QString intlModuleFolder(const QString &clientLibrary);
    // Makes root/intl hold copies of the two files in source, replacing
    // missing or linked ones and those whose size or modification time
    // differs (each written under a temporary name and renamed, so a process
    // starting at the same time never loads half a file). False when a copy
    // could not be written.
    static bool installIntlModule(const QString &root, const QString &source);
};

} // namespace engine
