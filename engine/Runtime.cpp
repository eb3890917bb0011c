/*
 * Prepares a Firebird environment for this process before the client library is used. prepare
 * builds the folder layout under a root and writes the two configuration files only when they are
 * absent. It then copies the character-set module from beside the loaded client library into
 * root/intl, exports FIREBIRD, FIREBIRD_LOCK and FIREBIRD_TMP, and caches the result. The result
 * lives in file-scope state, so paths and the helpers built on it return that layout until prepare
 * is called again with an explicit root. ownExternalFolder reads the cached layout to decide
 * whether a server name reaches an engine using this configuration.
 */
#include "engine/Runtime.h"

#include "engine/RuntimeDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtGlobal>

#include <dlfcn.h>
#include <ibase.h>

namespace engine {

namespace {
// Both are set together at the end of prepare; a call with an empty root reads them to skip all
// file work.
RuntimePaths g_paths;
bool g_prepared = false;

// An existing file is left alone, so edits made to it survive later starts. QSaveFile writes a
// temporary file and renames it on commit. A failure to open leaves nothing behind and is not
// reported.
void writeIfMissing(const QString &path, const QByteArray &content)
{
    if (QFile::exists(path))
        return;
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(content);
        f.commit();
    }
}
const char *const kIntlFiles[] = {"fbintl.conf", "libfbintl.so"};

// True only when both module files are readable in folder.
bool holdsIntlModule(const QString &folder)
{
    for (const char *name : kIntlFiles)
        if (!QFileInfo(folder + QLatin1Char('/') + QLatin1String(name)).isReadable())
            return false;
    return true;
}

// A copy is taken as current when it has the source's size and modification
// time (each copy is given the source's time): a package update changes the
// time, a copy cut short the size, and no start reads the module to know.
// A link is replaced even when it leads to the right file: the engine does
// not take the module through one, and writing through it would change the
// system's own file.
bool copyIfDifferent(const QString &from, const QString &to)
{
    const QFileInfo source(from), target(to);
    // The link is removed first so the QSaveFile below writes a new regular file rather than
    // writing through the link.
    if (target.isSymLink())
        QFile::remove(to);
    else if (target.exists() && target.size() == source.size() && target.lastModified() == source.lastModified())
        return true;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    QSaveFile f(to);
    // Each test can fail on its own: a short write, a read whose length differs from the source's
    // recorded size (the source changed meanwhile), or a failed flush. The flush comes before the
    // time is set, so no buffered write moves the modification time afterwards. commit renames
    // only when all of them passed; otherwise the temporary file is discarded.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || bytes.size() != source.size()
        || !f.flush() || !f.setFileTime(source.lastModified(), QFileDevice::FileModificationTime) || !f.commit())
        return false;
    QFile::setPermissions(to, source.permissions());
    return true;
}
} // namespace

// dladdr on a client-library entry point names the file that function was loaded from, and
// canonicalFilePath resolves links. The result is empty when dladdr fails or the file is gone.
QString Runtime::clientLibraryPath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&isc_attach_database), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).canonicalFilePath();
}

QString Runtime::intlModuleFolder(const QString &clientLibrary)
{
    if (clientLibrary.isEmpty())
        return QString();
    const QFileInfo lib(clientLibrary);
    const QString dir = lib.absolutePath();
    QStringList candidates;
    // For a name such as libfbclient.so.4.0 the captures are 4 and 0, so the first candidate is
    // <dir>/firebird/4.0/intl. A name without that pattern yields only <dir>/../intl.
    const QRegularExpressionMatch version
        = QRegularExpression(QStringLiteral("\\.so\\.(\\d+)\\.(\\d+)")).match(lib.fileName());
    if (version.hasMatch())
        candidates << dir + QStringLiteral("/firebird/%1.%2/intl").arg(version.captured(1), version.captured(2));
    candidates << QDir::cleanPath(dir + QStringLiteral("/../intl"));
    for (const QString &c : candidates)
        if (holdsIntlModule(c))
            return c;
    return QString();
}

bool Runtime::installIntlModule(const QString &root, const QString &source)
{
    const QString intl = root + QStringLiteral("/intl");
    const QFileInfo folder(intl);
    // A link or plain file standing where the folder should be is removed, so mkpath creates a
    // real folder.
    if (folder.isSymLink() || (folder.exists() && !folder.isDir()))
        QFile::remove(intl);
    if (!QDir().mkpath(intl))
        return false;
    bool ok = true;
    for (const char *name : kIntlFiles)
        ok = copyIfDifferent(source + QLatin1Char('/') + QLatin1String(name), intl + QLatin1Char('/') + QLatin1String(name))
             && ok;
    return ok;
}

QString Runtime::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Dunmoor/firebird");
}

int Runtime::defaultPort()
{
    bool ok = false;
    // A positive number in the environment variable wins; an unset, non-numeric, zero or negative
    // value falls back to the generated default.
    const int p = qEnvironmentVariableIntValue("DUNMOOR_FB_PORT", &ok);
    return ok && p > 0 ? p : generated::kDefaultPort;
}

QString Runtime::configText(const RuntimePaths &p)
{
    // Each placeholder is replaced wherever it occurs in the template.
    return QString::fromUtf8(generated::kConfigTemplate)
        .replace(QLatin1String("@EXTERNAL@"), p.external)
        .replace(QLatin1String("@PORT@"), QString::number(p.port))
        .replace(QLatin1String("@SECURITY@"), p.securityDatabase);
}

const RuntimePaths &Runtime::prepare(const QString &root)
{
    QString r = root;
    // Only an empty root reuses an earlier result; an explicit root always redoes the whole setup
    // and replaces the cached paths.
    if (r.isEmpty()) {
        if (g_prepared)
            return g_paths;
        r = qEnvironmentVariable("FIREBIRD");
    }
    if (r.isEmpty())
        r = defaultRoot();
    r = QDir(r).absolutePath();

    RuntimePaths p;
    p.root = r;
    p.lock = r + QStringLiteral("/lock");
    p.tmp = r + QStringLiteral("/tmp");
    p.external = r + QStringLiteral("/external");
    p.data = r + QStringLiteral("/data");
    p.securityDatabase = r + QStringLiteral("/security3.fdb");
    p.port = defaultPort();
    // Failures of mkpath are not checked here; they show up when the engine uses the folder.
    for (const QString &d : {p.root, p.lock, p.tmp, p.external, p.data})
        QDir().mkpath(d);
    writeIfMissing(r + QStringLiteral("/firebird.conf"), configText(p).toUtf8());
    writeIfMissing(r + QStringLiteral("/databases.conf"), QByteArray("# aliases of the server\n"));
    // Without the module the programs still work on the built-in sets
    // (NONE, OCTETS, ASCII, UNICODE_FSS, UTF8); a copy an earlier start made
    // stays, as it is all there is.
    const QString clientLibrary = clientLibraryPath();
    p.intlSource = intlModuleFolder(clientLibrary);
    if (p.intlSource.isEmpty())
        qWarning("Firebird's character-set module (fbintl) was not found beside %s; only the built-in character sets will work",
                 qPrintable(clientLibrary));
    else if (!installIntlModule(p.root, p.intlSource))
        qWarning("The character-set module could not be copied to %s/intl", qPrintable(p.root));

    // These are set last, after the files exist, so the client library finds a complete folder.
    qputenv("FIREBIRD", QFile::encodeName(p.root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(p.lock));
    qputenv("FIREBIRD_TMP", QFile::encodeName(p.tmp));
    g_paths = p;
    g_prepared = true;
    return g_paths;
}

const RuntimePaths &Runtime::paths()
{
    return prepare();
}

QString Runtime::sampleDatabasePath()
{
    return paths().data + QStringLiteral("/sample.fdb");
}

QString Runtime::aliasFilePath()
{
    return paths().root + QStringLiteral("/aliases.conf");
}

QString Runtime::ownExternalFolder(const QString &serverName)
{
    const RuntimePaths &p = paths();
    bool own = serverName.startsWith(QLatin1Char('/'));
    const int colon = serverName.indexOf(QLatin1Char(':'));
    if (!own && colon > 0) {
        // host:path or host/port:path; the port is 3050 when not named.
        const QString host = serverName.left(colon);
        const int slash = host.indexOf(QLatin1Char('/'));
        const QString name = slash < 0 ? host : host.left(slash);
        const int port = slash < 0 ? 3050 : host.mid(slash + 1).toInt();
        own = (name == QLatin1String("127.0.0.1") || name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            && port == p.port;
    }
    return own ? p.external + QLatin1Char('/') : QString();
}

} // namespace engine
