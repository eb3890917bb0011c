/*
 * Turns field values into the text that grids and exports show, and wraps text in a variant
 * without copying it. NUMERIC and DECIMAL doubles with a scale, and values under a display format,
 * both go through writeScaled; all other values fall back to valueText. numberFormat parses a
 * format text once into a NumberFormat, which formattedText then applies to each value.
 */
#include "engine/Values.h"

#include "engine/Error.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <charconv>

namespace engine {

QString valueText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // A date-time at exactly midnight is written as a bare date, so a DATE column read back as
        // a QDateTime shows no "00:00:00".
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return v.toString();
    }
}

QString valueText(const QVariant &v, int scale)
{
    // Only doubles are rounded to the scale. A float, an integer or text with a positive scale is
    // written as the one-argument overload writes it.
    if (scale <= 0 || v.typeId() != QMetaType::Double)
        return valueText(v);
    char buf[kScaledTextSize];
    const char *end = writeScaled(buf, v.toDouble(), scale);
    return QString::fromLatin1(buf, qsizetype(end - buf));
}

namespace {
// Places the text in the variant's own storage, where a QString fits: no
// copy, and no look-up of the type's operations at run time.
class TextVariant : public QVariant {
public:
    // A subclass, so that it can reach QVariant's protected d. The string is move-constructed
    // straight into the inline storage, and the static_assert stops the build if a QString stops
    // fitting there.
    explicit TextVariant(QString &&text)
    {
        static_assert(Private::CanUseInternalSpace<QString>);
        d = Private(QMetaType::fromType<QString>());
        new (&d.data.data) QString(std::move(text));
    }
};
} // namespace

QVariant textVariant(QString &&text)
{
    return TextVariant(std::move(text));
}

char *writeScaled(char *buf, double v, int scale)
{
    // Fixed notation with exactly scale digits after the point. If that fails, the fallback writes
    // the shortest form of the value instead.
    auto r = std::to_chars(buf, buf + kScaledTextSize, v, std::chars_format::fixed, scale);
    if (r.ec != std::errc()) // not a finite number
        r = std::to_chars(buf, buf + kScaledTextSize, v);
    // Removes the sign when every character after it is a '0' or '.': -0.004 at scale 2 gives
    // "-0.00", which is shifted left one place to "0.00". A text such as "-0.01" keeps its sign.
    if (*buf == '-') {
        bool zero = true;
        for (const char *c = buf + 1; c != r.ptr && zero; ++c)
            zero = *c == '0' || *c == '.';
        if (zero) {
            std::copy(buf + 1, r.ptr, buf);
            return r.ptr - 1;
        }
    }
    return r.ptr;
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

NumberFormat numberFormat(const QString &format)
{
    NumberFormat f;
    if (format.isEmpty())
        return f;
    // Example: "0.00##" gives minDecimals 2 and maxDecimals 4. ".00" fails because the whole part
    // is empty, and "0.#0" fails because a '0' follows a '#'.
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? format : format.left(point);
    const QString decimals = point < 0 ? QString() : format.mid(point + 1);
    bool ok = !whole.isEmpty();
    for (const QChar c : whole)
        ok = ok && (c == QLatin1Char('#') || c == QLatin1Char('0'));
    // Decimals always shown come first, those shown when not zero after.
    bool optional = false;
    for (const QChar c : decimals) {
        if (c == QLatin1Char('#'))
            optional = true;
        else if (c != QLatin1Char('0') || optional)
            ok = false;
        else
            ++f.minDecimals;
    }
    if (!ok)
        throw Error(QStringLiteral("\"%1\" is no display format for numbers (digits \"#\" or \"0\", then \".\" with "
                                   "\"0\" and \"#\" places).")
                        .arg(format));
    f.maxDecimals = int(decimals.size());
    return f;
}

QString formattedText(const QVariant &value, const NumberFormat &format)
{
    if (!format.isSet() || !isNumeric(value))
        return valueText(value);
    // Any numeric type other than Double and Float takes this branch. With minDecimals 2, the
    // integer 7 becomes "7.00", and maxDecimals is never applied.
    const bool integral = value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float;
    QString text;
    if (integral) {
        // Exact: a 64-bit integer would lose digits as a double.
        text = valueText(value);
        if (format.minDecimals > 0)
            text += QLatin1Char('.') + QString(format.minDecimals, QLatin1Char('0'));
        return text;
    }
    char buf[kScaledTextSize];
    const char *end = writeScaled(buf, value.toDouble(), format.maxDecimals);
    text = QString::fromLatin1(buf, qsizetype(end - buf));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text; // no decimals asked for, or not a finite number
    qsizetype keep = text.size();
    // Trailing zeros are dropped down to minDecimals. Under "#.###", 0.5 is written "0.500" and
    // trimmed to "0.5". 2 is written "2.000" and trimmed to "2.", and the check below then drops
    // the lone point, giving "2".
    while (keep - point - 1 > format.minDecimals && text.at(keep - 1) == QLatin1Char('0'))
        --keep;
    if (keep == point + 1)
        keep = point;
    text.truncate(keep);
    return text;
}

} // namespace engine
