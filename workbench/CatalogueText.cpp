/*
 * Turns catalogue codes into the text that declarations and lists show. GetParamType maps a
 * field-type code, with scale, byte and character length, precision and dialect, to a type name;
 * any code it does not name is shown as a blob by its sub-type. ParamDeclaration builds one
 * procedure parameter's declaration from a ParamRow. It writes a domain reference, a TYPE OF form,
 * or the exact type that exactType rebuilds, and then adds character set, NOT NULL, COLLATE and
 * default. The remaining functions name trigger and dependency codes, and put a dialect note in
 * front of refused-statement messages.
 */
#include "workbench/CatalogueText.h"

#include "engine/Error.h"

#include <QStringList>
#include <cstdlib>

namespace catalogue {

QString GetParamType(int fieldType, int subType, int length, int scale, int charLength, int precision, int dialect)
{
    // The scale is written by its magnitude, so a stored -2 and a stored 2 both print as 2.
    const QString s = QString::number(std::abs(scale));
    // CHAR and VARCHAR prefer the character length, and a zero falls back on the byte length:
    // charLength 10 with length 40 gives 10, and charLength 0 with length 40 gives 40.
    const int chars = charLength > 0 ? charLength : length;
    switch (fieldType) {
    case 7:
        // A nonzero scale turns the integer codes into NUMERIC with a fixed precision for each
        // code: code 7 with scale -2 gives NUMERIC(4, 2), and with scale 0 it gives SMALLINT.
        return scale ? QStringLiteral("NUMERIC(4, ") + s + QLatin1Char(')') : QStringLiteral("SMALLINT");
    case 8:
        return scale ? QStringLiteral("NUMERIC(9, ") + s + QLatin1Char(')') : QStringLiteral("INTEGER");
    case 16:
        if (scale)
            return QStringLiteral("NUMERIC(%1, %2)").arg(precision > 0 ? precision : 18).arg(s);
        return QStringLiteral("BIGINT");
    case 9:
    case 10:
    case 11:
    case 27:
        if (scale)
            return QStringLiteral("NUMERIC(15, ") + s + QLatin1Char(')');
        // Only code 27 with an 8-byte length is DOUBLE PRECISION; codes 9, 10 and 11, and code 27
        // with any other length, read as FLOAT.
        return fieldType == 27 && length == 8 ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("FLOAT");
    case 12:
        return QStringLiteral("DATE");
    case 13:
        return QStringLiteral("TIME");
    case 14:
        return QStringLiteral("CHAR(%1)").arg(chars);
    case 23:
        return QStringLiteral("BOOLEAN");
    case 35:
        // Only dialect 3 makes code 35 a TIMESTAMP; every other dialect value gives DATE.
        return dialect == 3 ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATE");
    case 37:
        return QStringLiteral("VARCHAR(%1)").arg(chars);
    default:
        break;
    }
    // Every code not matched above is shown as a blob named by its sub-type, so the null sub-type
    // 999 gives "BLOB/SubType = 999".
    switch (subType) {
    case -1:
        return QStringLiteral("BLOB/USER DEFINED");
    case 0:
        return QStringLiteral("BLOB/BINARY");
    case 1:
        return QStringLiteral("BLOB/TEXT");
    default:
        return QStringLiteral("BLOB/SubType = %1").arg(subType);
    }
}

bool isImplicitDomain(const QString &fieldSource)
{
    // The test is the prefix alone and is case-sensitive, so "rdb$x" does not count as implicit.
    return fieldSource.startsWith(QLatin1String("RDB$"));
}

namespace {

// The parameter's own type, written so that the server stores the same
// type, sub-type, precision and scale again.
QString exactType(const ParamRow &p, int dialect)
{
    const QString scale = QString::number(std::abs(p.scale));
    switch (p.fieldType) {
    case 7:
    case 8:
    case 16:
    case 27:
        // NUMERIC and DECIMAL keep their word and precision; dialect 1
        // stores the wide ones as DOUBLE PRECISION with a scale.
        if (p.subType == 1 || p.subType == 2 || p.scale != 0) {
            // The precision falls back for each code when the catalogue has none: code 8 with
            // precision 0, sub-type 1 and scale -2 gives NUMERIC(9, 2).
            const int fallback = p.fieldType == 7 ? 4 : p.fieldType == 8 ? 9 : p.fieldType == 16 ? 18 : 15;
            return QStringLiteral("%1(%2, %3)")
                .arg(QLatin1String(p.subType == 2 ? "DECIMAL" : "NUMERIC"))
                .arg(p.precision > 0 ? p.precision : fallback)
                .arg(scale);
        }
        // An unscaled integer or float with another sub-type goes on to GetParamType and gets its
        // plain name.
        break;
    case 261: {
        // A null sub-type (999) is written as 0. A segment length of 80, or one that is zero or
        // -1, adds no SEGMENT SIZE clause.
        QString t = QStringLiteral("BLOB SUB_TYPE %1").arg(p.subType == 999 ? 0 : p.subType);
        if (p.segmentLength > 0 && p.segmentLength != 80)
            t += QStringLiteral(" SEGMENT SIZE %1").arg(p.segmentLength);
        return t;
    }
    default:
        break;
    }
    return GetParamType(p.fieldType, p.subType, p.length, p.scale, p.charLength, p.precision, dialect);
}

bool isText(const ParamRow &p)
{
    // CHAR (14), VARCHAR (37) and a code-261 blob of sub-type 1 count as text; only these can get
    // a CHARACTER SET.
    return p.fieldType == 14 || p.fieldType == 37 || (p.fieldType == 261 && p.subType == 1);
}

} // namespace

QString ParamDeclaration(const ParamRow &p, int dialect)
{
    const bool implicit = isImplicitDomain(p.fieldSource);
    QString d = p.name + QLatin1Char(' ');
    // The order of these tests sets precedence. Mechanism 1 with a relation writes TYPE OF COLUMN,
    // and mechanism 1 without one writes TYPE OF the domain. Otherwise a user domain is written by
    // name, and only an implicit domain gets its exact type.
    if (p.mechanism == 1 && !p.relationName.isEmpty())
        d += QStringLiteral("TYPE OF COLUMN ") + p.relationName + QLatin1Char('.') + p.columnName;
    else if (p.mechanism == 1)
        d += QStringLiteral("TYPE OF ") + p.fieldSource;
    else if (!implicit)
        d += p.fieldSource;
    else {
        d += exactType(p, dialect);
        // Left out, a text takes the database's set: written only where it differs.
        if (isText(p) && p.charSetId >= 0 && p.charSetId != p.defaultCharSetId && !p.charSetName.isEmpty())
            d += QStringLiteral(" CHARACTER SET ") + p.charSetName;
    }
    // NOT NULL, COLLATE and the default follow in this order, whichever branch wrote the type.
    if (p.notNull)
        d += QStringLiteral(" NOT NULL");
    // An implicit domain made for this parameter carries its COLLATE; a
    // user domain's own collation is the domain's.
    const bool ownCollation = p.collationId >= 0 || (implicit && p.mechanism != 1 && p.fieldCollationId > 0);
    // An id alone writes nothing: the clause needs the collation name that the catalogue query
    // joined in.
    if (ownCollation && !p.collationName.isEmpty())
        d += QStringLiteral(" COLLATE ") + p.collationName;
    // The default is appended as stored, with its own DEFAULT or = word, as in "N INTEGER NOT NULL
    // DEFAULT 0".
    if (!p.defaultSource.isEmpty())
        d += QLatin1Char(' ') + p.defaultSource;
    return d;
}

QString triggerTypeText(int type)
{
    static const QStringList names = {QStringLiteral("BEFORE INSERT"), QStringLiteral("AFTER INSERT"),
                                      QStringLiteral("BEFORE UPDATE"), QStringLiteral("AFTER UPDATE"),
                                      QStringLiteral("BEFORE DELETE"), QStringLiteral("AFTER DELETE")};
    // Types 1 to 6 index the list from zero, so 3 gives BEFORE UPDATE; any other value gives an
    // empty string.
    return type >= 1 && type <= 6 ? names[type - 1] : QString();
}

QString objectTypeName(int code)
{
    static const QStringList names = {
        QStringLiteral("Table"),      QStringLiteral("View"),    QStringLiteral("Trigger"),
        QStringLiteral("Computed field"), QStringLiteral("Validation"), QStringLiteral("Procedure"),
        QStringLiteral("Expression index"), QStringLiteral("Exception"), QStringLiteral("User"),
        QStringLiteral("Field"),      QStringLiteral("Index")};
    // Codes 0 to 10 index the list directly, so 5 gives Procedure; any other code gives an empty
    // string.
    return code >= 0 && code <= 10 ? names[code] : QString();
}

QString serverText(const engine::Error &e)
{
    // Only the DialectRefused category gets the note; every other error returns its message
    // unchanged.
    if (e.category() != engine::ErrorCategory::DialectRefused)
        return e.message();
    // The note ends with CR LF so that the server's own text starts on a line of its own.
    return QStringLiteral("This database speaks SQL dialect 3 and the workbench speaks dialect 1: the server takes "
                          "no definition from it in which DATE, TIME, NUMERIC or DECIMAL would mean something "
                          "else (change it with a dialect-3 tool).\r\n")
        + e.message();
}

} // namespace catalogue
