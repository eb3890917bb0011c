#pragma once

#include <QString>

namespace engine {
class Error;
}

// Catalogue codes as readable text.
namespace catalogue {

// The type of a domain, column or parameter as a declaration would write it.
// subType 999 stands for an unknown (NULL) sub-type. charLength, where the
// catalogue has it, is the length in characters of CHAR and VARCHAR (the byte
// length counts several bytes per character in multi-byte sets); precision
// that of BIGINT-based NUMERIC; dialect decides whether code 35 is DATE (1)
// or TIMESTAMP (3).
QString GetParamType(int fieldType, int subType, int length, int scale, int charLength = 0, int precision = 0,
                     int dialect = 1);
// One parameter of a stored procedure as RDB$PROCEDURE_PARAMETERS and the
// RDB$FIELDS row of its source hold it. A null catalogue value reads as
// empty text, or as the number given.
struct ParamRow {
    QString name;
    QString fieldSource;  // a user domain, or RDB$n made for this parameter
    int mechanism = 0;    // 1: TYPE OF
    QString relationName; // with columnName: TYPE OF COLUMN
    QString columnName;
    QString defaultSource; // "DEFAULT 0" or "= 0", as the server keeps it
    bool notNull = false;
    int collationId = -1;  // the parameter's own COLLATE; -1 for null
    QString collationName; // of the parameter's, else of its implicit domain's collation
    int fieldType = 0;
    int subType = 999; // null
    int length = 0;
    int scale = 0;
    int charLength = 0;
    int precision = 0;
    int segmentLength = -1;
    int charSetId = -1;
    int fieldCollationId = -1;
    QString charSetName;
    int defaultCharSetId = 0; // the database's; NONE when it names none
};

// The field source is a domain the server made for one column or
// parameter (RDB$n), not one the user named.
bool isImplicitDomain(const QString &fieldSource);

// The declaration that makes the parameter again as the catalogue holds it:
// its domain (by name, TYPE OF, TYPE OF COLUMN) or its own type with
// character set, then NOT NULL, COLLATE and its own default. What a domain
// holds (its default, NOT NULL, collation) stays with the domain.
QString ParamDeclaration(const ParamRow &p, int dialect = 1);

// BEFORE INSERT ... AFTER DELETE for 1 to 6; empty otherwise.
QString triggerTypeText(int type);
// "Table", "View", ... "Index" for 0 to 10; empty otherwise.
QString objectTypeName(int code);

// The server's text of a refused statement, with a plain note in front when
// the database's dialect is the reason: the workbench speaks SQL dialect 1,
// and a dialect-3 database takes no definition from it in which DATE,
// TIME, NUMERIC or DECIMAL would mean something else.
QString serverText(const engine::Error &e);

} // namespace catalogue
