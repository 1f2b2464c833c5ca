#include "scale/DecimalText.h"

#include <cmath>
#include <cstdio>

#include <QLocale>

bool ReadDecimal(const QString& text, double* pValue)
{
    QString number;
    number.reserve(text.size());
    for (const QChar c : text) {
        if (c.isSpace()) {
            continue; // U+00A0 and U+202F are spaces too
        }
        number.append(c == QLatin1Char(',') ? QLatin1Char('.') : c);
    }
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok || !std::isfinite(value)) {
        return false;
    }
    *pValue = value;
    return true;
}

QString FormatDecimal(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer).replace(QLatin1Char('.'), QLatin1Char(','));
}
