#pragma once

#include <QString>
#include <QVariant>

namespace engine {

// A value as the grids, filters and exports read it: empty for NULL, dates as
// yyyy-MM-dd (with hh:mm:ss when there is a time of day), bytes as hex.
QString valueText(const QVariant &value);
// The same with a field's declared scale: a NUMERIC or DECIMAL value (held
// as a double) written by writeScaled, so every grid shows what the export
// writes ("43.50", "32.00"). Any other value, or scale 0, as valueText.
QString valueText(const QVariant &value, int scale);

// A variant holding text, made without copying it: a grid asks for one per
// cell it paints, and a copy costs two atomic counter changes.
QVariant textVariant(QString &&text);

// NUMERIC and DECIMAL values reach us as doubles (the stored integer divided
// by the power of ten): fixed point with exactly `scale` digits after the
// point ("12.50", "-0.07", "0.00"; a tiny negative value that rounds to zero
// has no sign). Rounding to the declared digits gives the stored value back
// while it has at most 15 significant digits. Writes into buf, which holds
// kScaledTextSize characters (any double fits), and returns the end.
constexpr int kScaledTextSize = 400;
char *writeScaled(char *buf, double v, int scale);
// Integer and floating-point values (not text that looks like a number).
bool isNumeric(const QVariant &value);

// A field's display format for numbers, written as "#.#######": digit
// places before the point ('#' or '0', at least one digit is always shown),
// then after it '0' for a decimal always shown and '#' for one shown unless
// it is a trailing zero. "#.###" shows 0.5 as "0.5", 2 as "2", 1/3 as "0.333".
struct NumberFormat {
    int minDecimals = 0;
    int maxDecimals = -1; // -1: no format, the value as it is
    bool isSet() const { return maxDecimals >= 0; }
};
// Raises engine::Error for a text that is no such format; "" unsets it.
NumberFormat numberFormat(const QString &format);
// A numeric value rounded to maxDecimals; any other value as valueText.
QString formattedText(const QVariant &value, const NumberFormat &format);

} // namespace engine
