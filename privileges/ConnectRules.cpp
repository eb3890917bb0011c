/*
 * Plain functions behind the connection page, with no state beyond the kAdminTables list. A
 * parameter list becomes grid rows and back, with "LANGDRIVER" shown as its description and stored
 * as its name. The page also gets the fixed value lists, alias button captions, session lines and
 * command-line values from here. For the administrative tables, the rows of adminTablesQuery give
 * the names present, checkTables sorts them into a state, and its missing list feeds the partial
 * texts and presentOf, all in kAdminTables order.
 */
#include "privileges/ConnectRules.h"

#include "engine/EngineLists.h"
#include "engine/SqlText.h"

#include <algorithm>

namespace connectrules {

namespace {
// Compared exactly and case-sensitively with the part of a line before its first "=".
const QString kLangDriver = QStringLiteral("LANGDRIVER");

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}
} // namespace

// driverOf is called once per name; the match is case-sensitive, so an alias whose driver reads
// "intrbase" is left out.
QStringList interbaseAliases(const QStringList &names, const std::function<QString(const QString &)> &driverOf)
{
    QStringList result;
    for (const QString &n : names)
        if (driverOf(n) == QLatin1String("INTRBASE"))
            result << n;
    return result;
}

QString LangDrivers::descOf(const QString &name) const
{
    // indexOf takes the first match; value() gives an empty text instead of overrunning when descs
    // is shorter than names.
    const int i = int(names.indexOf(name));
    return i >= 0 ? descs.value(i) : QString();
}

QString LangDrivers::nameOf(const QString &description) const
{
    const int i = int(descs.indexOf(description));
    return i >= 0 ? names.value(i) : QString();
}

QVector<ParamRow> gridRows(const QStringList &params, const LangDrivers &drivers)
{
    QVector<ParamRow> rows;
    for (const QString &line : params) {
        // Only the first "=" splits: "PATH=a=b" gives name "PATH", value "a=b". A line without "="
        // keeps the whole line as its name with an empty value, and paramLines writes it back with
        // a trailing "=".
        const int eq = int(line.indexOf(QLatin1Char('=')));
        ParamRow r{eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1)};
        // A driver name missing from the names list shows as an empty text, because descOf finds
        // no index.
        if (r.name == kLangDriver)
            r.value = drivers.descOf(r.value);
        rows << r;
    }
    return rows;
}

QStringList paramLines(const QVector<ParamRow> &rows, const LangDrivers &drivers)
{
    QStringList lines;
    for (const ParamRow &r : rows) {
        QString value = r.value;
        // Only a value that is one of the descriptions is mapped back to a name; any other value,
        // a typed driver name included, is stored as it stands.
        if (r.name == kLangDriver && drivers.descs.contains(r.value))
            value = drivers.nameOf(r.value);
        lines << r.name + QLatin1Char('=') + value;
    }
    return lines;
}

QString unknownDriverText(const QVector<ParamRow> &rows, const LangDrivers &drivers)
{
    // Reports the first offending row only; rows of other parameters are never looked at.
    for (const ParamRow &r : rows)
        if (r.name == kLangDriver && !drivers.descs.contains(r.value) && !drivers.names.contains(r.value))
            return QStringLiteral("Unknown language driver \"%1\": choose one from the list, "
                                  "or the empty entry for the default.")
                .arg(r.value);
    return QString();
}

QStringList fixedValues(const QString &param, const QStringList &langDescs)
{
    QStringList v;
    // Parameter names match exactly and case-sensitively; an unlisted parameter gets an empty
    // list, which the header reads as typed freely.
    if (param == QLatin1String("OPEN MODE"))
        v = {"READ/WRITE", "READONLY"};
    else if (param == QLatin1String("SQLPASSTHRU MODE"))
        v = {"SHARED AUTOCOMMIT", "SHARED NOAUTOCOMMIT", "NOT SHARED"};
    else if (param == QLatin1String("SQLQRYMODE"))
        v = {"", "LOCAL", "SERVER"};
    else if (param == QLatin1String("ENABLE SCHEMA CACHE") || param == QLatin1String("BLOB EDIT LOGGING"))
        v = {"FALSE", "TRUE"};
    else if (param == QLatin1String("NET PROTOCOL"))
        v = {"", "3270", "APPC", "ASYNC", "DECNET", "NAMED PIPES", "NETBIOS", "SPX/IPX", "TCP/IP", "TNS", "VINES"};
    else if (param == kLangDriver)
        v = langDescs;
    // The sort also orders the language descriptions. It keeps an empty entry first, so "" heads
    // the SQLQRYMODE and NET PROTOCOL lists.
    std::sort(v.begin(), v.end());
    return v;
}

AliasButtons aliasButtons(int mode)
{
    // Modes 1 and 2 give captions padded with leading blanks. Every other mode, 0 included, gives
    // empty captions and both flags false.
    switch (mode) {
    case 1:
        return {QStringLiteral("        &Add"), QStringLiteral("&Add"), true, true, QStringLiteral("      &Delete"),
                QStringLiteral("&Delete")};
    case 2:
        return {QStringLiteral("       &Save"), QStringLiteral("&Save"), false, true, QStringLiteral("      &Cancel"),
                QStringLiteral("&Cancel")};
    default:
        return {QString(), QString(), false, false, QString(), QString()};
    }
}

QStringList sessionLines(const engine::SystemConfiguration &c, const engine::SystemStatus &s)
{
    // The driver's name is its own line after a label line with no value.
    return {QStringLiteral("Local Share: ") + onOff(c.localShare),
            QStringLiteral("Net Protocol: ") + QString::number(c.netProtocol),
            QStringLiteral("Net Share: ") + onOff(c.netShare),
            QStringLiteral("Language Driver: "),
            c.languageDriver,
            QStringLiteral("BufferSpace = %1 kB").arg(s.bufferSpaceKb),
            QStringLiteral("HeapSpace = %1 kB").arg(s.heapSpaceKb),
            QStringLiteral("Drivers = %1").arg(s.drivers),
            QStringLiteral("Clients = %1").arg(s.clients),
            QStringLiteral("Sessions = %1").arg(s.sessions),
            QStringLiteral("Databases = %1").arg(s.databases),
            QStringLiteral("Cursors = %1").arg(s.cursors)};
}

// This order is the order of every missing and present list built below.
const QStringList kAdminTables = {"META$GRANTDEF",  "META$GRANTLIST",  "META$USERSDEF",
                                  "META$USERSLIST", "META$GRANTUSERS", "META$USERSGRANT"};

QString adminTablesQuery()
{
    QStringList names;
    // Each name is escaped by singleQuotedConstant and wrapped in single quotes; the six are
    // joined with commas into the IN list.
    for (const QString &t : kAdminTables)
        names << QLatin1Char('\'') + engine::singleQuotedConstant(t) + QLatin1Char('\'');
    return QStringLiteral("select rdb$relation_name from rdb$relations where rdb$relation_name in (%1)")
        .arg(names.join(QLatin1Char(',')));
}

TablesCheck checkTables(const QStringList &present)
{
    TablesCheck c;
    // contains is exact and case-sensitive, so the names passed in must be spelled as in
    // kAdminTables. Six present gives Present; none gives Missing, with six missing; two present
    // gives Partial, with four missing.
    for (const QString &t : kAdminTables)
        if (!present.contains(t))
            c.missing << t;
    if (c.missing.isEmpty())
        c.state = TablesState::Present;
    else if (c.missing.size() == kAdminTables.size())
        c.state = TablesState::Missing;
    else
        c.state = TablesState::Partial;
    return c;
}

QString partialTablesText(const QStringList &missing)
{
    return QStringLiteral("The GrantGroups tables of this database are incomplete; missing: %1.\r\n"
                          "Only the GrantInfo page is available.")
        .arg(missing.join(QStringLiteral(", ")));
}

QString partialTablesQuestion(const QStringList &missing)
{
    return QStringLiteral("The GrantGroups tables of this database are incomplete; missing: %1.\r\n"
                          "Yes creates the missing tables, No drops the ones present; "
                          "with Cancel only the GrantInfo page is available.")
        .arg(missing.join(QStringLiteral(", ")));
}

QStringList presentOf(const QStringList &missing)
{
    QStringList present;
    // The complement of missing within kAdminTables; names in missing that are not among the six
    // have no effect.
    for (const QString &t : kAdminTables)
        if (!missing.contains(t))
            present << t;
    return present;
}

QString dropRowsQuestion(const QVector<QPair<QString, qint64>> &held)
{
    QStringList tables;
    // Each entry reads like "META$GRANTDEF (1 row)" or "META$USERSDEF (3 rows)"; a count of 0 also
    // takes "rows".
    for (const auto &[table, rows] : held)
        tables << QStringLiteral("%1 (%2 %3)").arg(table).arg(rows).arg(rows == 1 ? QStringLiteral("row")
                                                                                 : QStringLiteral("rows"));
    return QStringLiteral("These GrantGroups tables hold rows: %1.\r\nDrop them with their rows?")
        .arg(tables.join(QStringLiteral(", ")));
}

QString creationFailedText(const QString &serverText, bool forLackOfRights)
{
    // The rights are named only where the server refused for their lack.
    return QStringLiteral("The GrantGroups tables could not be created. ")
           + (forLackOfRights ? QStringLiteral("Creating them needs the database owner, SYSDBA, or a user granted "
                                               "CREATE TABLE.\r\n")
                              : QStringLiteral("\r\n"))
           + serverText;
}

CommandLine commandLine(const QStringList &arguments)
{
    // value() fills absent arguments with empty text, so {"A"} gives alias "A" with empty user and
    // password; any arguments after the third are ignored.
    return {arguments.value(0), arguments.value(1), arguments.value(2)};
}

} // namespace connectrules
