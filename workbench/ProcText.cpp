/*
 * Turns a procedure's or trigger's stored source into editor lines and back, and maps server error
 * lines and typed line numbers onto the editor. The stored text is split into lines with the end
 * that followed each, and StripDebugBlock filters each line. The caller's inDebugBlock flag
 * carries between lines and between calls for one source. BuildProcedureText and BuildTriggerText
 * put a generated header before those lines and can fill a LineEnds. After editing, EndsFor
 * matches that LineEnds against the editor's lines to restore each line's original end.
 */
#include "workbench/ProcText.h"

#include <QRegularExpression>

namespace proctext {

bool IsBlankLine(const QString &line)
{
    // Only the space character counts as blank, so a tab makes the line non-blank; an empty line
    // is blank.
    for (QChar c : line)
        if (c != QLatin1Char(' '))
            return false;
    return true;
}

bool StripDebugBlock(const QString &line, bool &inDebugBlock, QString &out)
{
    // Headers keep their first two characters ("/*") and lose the generated
    // words, so "/* META BP@X*/" reads "/*@X*/" again.
    if (line.contains(QLatin1String("/* META VARIABLE */"))) {
        // The VARIABLE header is checked first and is dropped with its block; only the END marker
        // clears the flag again.
        inDebugBlock = true;
        return false;
    }
    if (line.contains(QLatin1String("/* META BP@")) || line.contains(QLatin1String("/* META TP#"))) {
        inDebugBlock = true;
        out = line.left(2) + line.mid(10);
        return true;
    }
    if (line.contains(QLatin1String("/* META GEN$"))) {
        inDebugBlock = true;
        out = line.left(2) + line.mid(11);
        return true;
    }
    if (line.contains(QLatin1String("/* END META */"))) {
        inDebugBlock = false;
        return false;
    }
    if (inDebugBlock)
        return false;
    out = line;
    return true;
}

namespace {

// The lines of text and the end that followed each ("" after the last).
void splitLines(const QString &text, QStringList &lines, QStringList &ends)
{
    // A CR just before an LF belongs to the end, not the line: "a\r\nb\n" gives lines a, b, ""
    // with ends "\r\n", "\n", "".
    for (QString line : text.split(QLatin1Char('\n'))) {
        const bool cr = line.endsWith(QLatin1Char('\r'));
        if (cr)
            line.chop(1);
        lines << line;
        ends << QString::fromLatin1(cr ? "\r\n" : "\n");
    }
    // The last piece had no LF after it: a CR there is text.
    if (ends.last() == QLatin1String("\r\n"))
        lines.last() += QLatin1Char('\r');
    ends.last().clear();
}

} // namespace

QStringList SourceLines(const QString &storedSource, bool &inDebugBlock, QStringList *ends)
{
    QStringList result;
    // An empty source yields no lines at all, rather than the single empty piece that splitting
    // would give.
    if (storedSource.isEmpty())
        return result;
    QStringList lines, lineEnds;
    splitLines(storedSource, lines, lineEnds);
    for (int i = 0; i < lines.size(); ++i) {
        QString out;
        // A dropped line drops its end too, so ends stays parallel to result.
        if (!StripDebugBlock(lines.at(i), inDebugBlock, out))
            continue;
        result << out;
        if (ends)
            *ends << lineEnds.at(i);
    }
    return result;
}

QString LineEnd(const QString &storedSource)
{
    // lf > 0 keeps index lf - 1 valid; a text that starts with LF or has none gets "\n".
    const qsizetype lf = storedSource.indexOf(QLatin1Char('\n'));
    return lf > 0 && storedSource.at(lf - 1) == QLatin1Char('\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
}

LineEnds SplitText(const QString &text, QString *editorText)
{
    LineEnds r;
    r.fallback = LineEnd(text);
    splitLines(text, r.lines, r.ends);
    // A final line end closes the last line; the empty piece after it is
    // no line of its own.
    if (text.endsWith(QLatin1Char('\n'))) {
        // For "x\n" the pieces x and "" become the single line x with end "\n". An empty text
        // still gives one empty line.
        r.lines.removeLast();
        r.ends.removeLast();
    }
    if (editorText)
        *editorText = r.lines.join(QLatin1Char('\n'));
    return r;
}

QStringList EndsFor(const LineEnds &loaded, const QStringList &now)
{
    const int n = int(loaded.lines.size()), m = int(now.size());
    int head = 0;
    // head counts the equal lines at the start, and tail the equal lines at the end without
    // overlapping head. With loaded [a,b,c] and now [a,X,c], head and tail are 1, so the ends are
    // loaded's first, the fallback, then loaded's third, taken from index n - (m - i).
    while (head < n && head < m && loaded.lines.at(head) == now.at(head))
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && loaded.lines.at(n - 1 - tail) == now.at(m - 1 - tail))
        ++tail;
    QStringList ends;
    for (int i = 0; i < m; ++i) {
        if (i < head)
            ends << loaded.ends.value(i);
        else if (i >= m - tail)
            ends << loaded.ends.value(n - (m - i));
        else
            ends << loaded.fallback;
    }
    return ends;
}

QStringList InitialProcedureText()
{
    return {QStringLiteral("/*$1*/                                     <-- PP    (allowable values after $ : 1..10)"),
            QStringLiteral("   Important: Comments MUST start from the first position.")};
}

QStringList ProcedureTemplate()
{
    return {QStringLiteral("CREATE PROCEDURE MyProc ()"), QStringLiteral("  RETURNS () "), QStringLiteral("AS "),
            QStringLiteral("begin "), QStringLiteral(" "), QStringLiteral("end ")};
}

QStringList TriggerTemplate()
{
    return {QStringLiteral("CREATE TRIGGER MyTrig FOR MyTable"), QStringLiteral("[ACTIVE | INACTIVE]"),
            QStringLiteral("{BEFORE | AFTER}"), QStringLiteral("{DELETE | INSERT | UPDATE}"),
            QStringLiteral("[POSITION number]"), QStringLiteral("AS"), QStringLiteral("begin"), QStringLiteral(" "),
            QStringLiteral("end")};
}

namespace {

QString paramList(const QVector<Param> &params)
{
    QString list;
    // The catalogue declaration wins over name and type; chop(2) removes the final ", ", and no
    // parameters leaves an empty string.
    for (const Param &p : params)
        list += (p.declaration.isEmpty() ? p.name + QLatin1Char(' ') + p.type : p.declaration) + QStringLiteral(", ");
    list.chop(2);
    return list;
}

} // namespace

QString InputParamsLine(const QVector<Param> &params)
{
    return params.isEmpty() ? QString() : QStringLiteral("  (") + paramList(params) + QStringLiteral(") ");
}

QString OutputParamsLine(const QVector<Param> &params)
{
    return params.isEmpty() ? QString() : QStringLiteral("  RETURNS (") + paramList(params) + QLatin1Char(')');
}

namespace {

// A header's lines and the stored source's lines after them; ends, when
// given, takes every line with its end, the header's ending as the source
// does.
QStringList withSource(QStringList lines, const QString &storedSource, bool &inDebugBlock, LineEnds *ends)
{
    const QString fallback = LineEnd(storedSource);
    // Header lines take the fallback end; SourceLines appends the source lines' own ends, keeping
    // lineEnds parallel to lines.
    QStringList lineEnds(lines.size(), fallback);
    lines << SourceLines(storedSource, inDebugBlock, &lineEnds);
    if (ends)
        *ends = {lines, lineEnds, fallback};
    return lines;
}

} // namespace

QStringList BuildProcedureText(const QString &name, const QVector<Param> &in, const QVector<Param> &out,
                               const QString &storedSource, bool &inDebugBlock, LineEnds *ends)
{
    // With one input and one output parameter this gives "ALTER PROCEDURE P ", "  (A INTEGER) ", "
    // RETURNS (R INTEGER)", "AS ".
    QStringList lines{QStringLiteral("ALTER PROCEDURE ") + name + QLatin1Char(' ')};
    if (!in.isEmpty())
        lines << InputParamsLine(in);
    if (!out.isEmpty())
        lines << OutputParamsLine(out);
    lines << QStringLiteral("AS ");
    // A default may hold line breaks: the header's lines are the editor's.
    lines = lines.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
    return withSource(lines, storedSource, inDebugBlock, ends);
}

QString TriggerTypeLine(int type)
{
    static const char *const single[] = {"BEFORE INSERT", "AFTER INSERT",  "BEFORE UPDATE",
                                         "AFTER UPDATE",  "BEFORE DELETE", "AFTER DELETE"};
    if (type >= 1 && type <= 6)
        return QLatin1String(single[type - 1]);
    static const char *const database[] = {"ON CONNECT", "ON DISCONNECT", "ON TRANSACTION START",
                                           "ON TRANSACTION COMMIT", "ON TRANSACTION ROLLBACK"};
    // ALTER TRIGGER takes no database event (the server keeps the one the
    // trigger was made with), so it is shown as a comment.
    if (type >= 8192 && type <= 8196)
        return QStringLiteral("/* %1 */").arg(QLatin1String(database[type - 8192]));
    // Combined events: bit 0 of type + 1 says BEFORE/AFTER, then up to three
    // two-bit slots name INSERT (1), UPDATE (2), DELETE (3).
    if (type > 6 && type < 128) {
        // Example: type 17 gives v = 18 (binary 10010). Bit 0 is 0, so BEFORE. Slot 1 holds 1
        // (INSERT) and slot 2 holds 2 (UPDATE). Slot 3 is 0 with nothing above it, so the result
        // is "BEFORE INSERT OR UPDATE".
        const int v = type + 1;
        QStringList events;
        bool valid = true;
        for (int slot = 1; slot <= 3; ++slot) {
            const int code = (v >> (slot * 2 - 1)) & 3;
            if (code == 0) {
                // A zero slot followed by higher bits is a gap, so the value is not a valid
                // combination and falls to the comment.
                if ((v >> (slot * 2 - 1)) != 0)
                    valid = false;
                break;
            }
            events << QLatin1String(code == 1 ? "INSERT" : code == 2 ? "UPDATE" : "DELETE");
        }
        if (valid && !events.isEmpty() && (v >> 7) == 0)
            return QLatin1String((v & 1) ? "AFTER " : "BEFORE ") + events.join(QLatin1String(" OR "));
    }
    // Any type not decoded above is kept in a comment, so the header still carries the stored
    // number.
    return QStringLiteral("/* TYPE %1 */").arg(type);
}

QStringList BuildTriggerText(const QString &name, const QString &table, int type, int inactive, int sequence,
                             const QString &storedSource, bool &inDebugBlock, LineEnds *ends)
{
    // A database trigger has no table to name.
    QStringList lines{QStringLiteral("ALTER TRIGGER ") + name
                      + (table.isEmpty() ? QString() : QStringLiteral(" /* FOR ") + table + QStringLiteral(" */"))};
    // Any non-zero inactive value counts as inactive.
    lines << QLatin1String(inactive != 0 ? "INACTIVE" : "ACTIVE");
    lines << TriggerTypeLine(type);
    lines << QStringLiteral("POSITION ") + QString::number(sequence);
    return withSource(lines, storedSource, inDebugBlock, ends);
}

ErrorLine MapErrorLine(const QString &message, int offset)
{
    return MapErrorLine(message, [offset](int line) { return line - offset; });
}

ErrorLine MapErrorLine(const QString &message, const std::function<int(int)> &toEditorLine)
{
    ErrorLine r;
    r.message = message;
    // The first "line" that a number follows; a name holding "line" is passed.
    static const QRegularExpression re(QStringLiteral("line(:?[ ]*)(\\d+)"));
    const QRegularExpressionMatch m = re.match(message);
    if (!m.hasMatch())
        return r;
    // A number no editor could have is no line number: the message stays.
    bool ok = false;
    const int serverLine = m.captured(2).toInt(&ok);
    // Digits too many for an int fail toInt, and the message is returned untouched with found
    // false.
    if (!ok)
        return r;
    r.found = true;
    r.line = toEditorLine(serverLine);
    r.message = message.left(m.capturedStart(2)) + QString::number(r.line) + message.mid(m.capturedEnd(2));
    return r;
}

LineCheck CheckLineNumber(const QString &typed, int lineCount, int *line)
{
    // Emptiness is tested before trimming, so a typed "  " reaches toInt as "" and is NotANumber.
    if (typed.isEmpty())
        return LineCheck::Empty;
    bool ok = false;
    const int n = typed.trimmed().toInt(&ok);
    if (!ok)
        return LineCheck::NotANumber;
    if (n < 0)
        return LineCheck::Negative;
    // Both 0 and lineCount itself pass the check.
    if (n > lineCount)
        return LineCheck::PastEnd;
    if (line)
        *line = n;
    return LineCheck::Ok;
}

QString LineCheckMessage(LineCheck check, const QString &typed)
{
    switch (check) {
    case LineCheck::NotANumber:
        return QStringLiteral("Incorrect line number.");
    case LineCheck::Negative:
        return QStringLiteral("Line number < 0");
    case LineCheck::PastEnd:
        return QStringLiteral("There is no line #") + typed;
    default:
        return QString();
    }
}

int SearchForward(const QStringList &names, int current, const QString &prefix)
{
    if (names.isEmpty())
        return -1;
    // current is clamped into the list. The walk never passes the last row: names [A,B,C] with
    // prefix "Z" stop at 2 even though C is less than Z.
    int i = qBound(0, current, int(names.size()) - 1);
    while (i < names.size() - 1 && names.at(i) < prefix)
        ++i;
    return i;
}

} // namespace proctext
