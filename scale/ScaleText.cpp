#include "scale/ScaleText.h"

#include <climits>
#include <cstdlib>

#include <QComboBox>

#include "document/ProgramSettings.h"
#include "document/ScaleRatio.h"
#include "document/UserPrompts.h"
#include "scale/DecimalText.h"

namespace {

// atoi on one side of the colon; values beyond int are clamped rather than
// left undefined.
int LeadingInteger(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const long long value = std::strtoll(bytes.constData(), nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

QString FormatNumber(const char* format, double value)
{
    QString text = FormatDecimal(format, value);
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' ')) {
        ++blanks;
    }
    return text.mid(blanks);
}

} // namespace

bool ParseScale(const QString& text, bool bQuiet, int* pNum, int* pDen)
{
    const qsizetype first = text.indexOf(QLatin1Char(':'));
    const qsizetype last = text.lastIndexOf(QLatin1Char(':'));
    if (first <= 0 || first != last) {
        if (!bQuiet) {
            Prompts().MessageBox(QStringLiteral("Tessaly"),
                                 QStringLiteral("Merci d'entrer une échelle au format x:y\n"
                                                "x:y signifiant : x cm sur la carte représentent "
                                                "y cm en réel"),
                                 UserPrompts::PromptIcon::Error, false);
        }
        return false;
    }
    const int num = LeadingInteger(text.left(first));
    const int den = LeadingInteger(text.mid(first + 1));
    if (num == 0 || den == 0) {
        if (!bQuiet) {
            Prompts().MessageBox(
                QStringLiteral("Tessaly"),
                QStringLiteral(
                    "Merci d'entrer une échelle avec des valeurs (numériques) non nulles"),
                UserPrompts::PromptIcon::Error, false);
        }
        return false;
    }
    *pNum = num;
    *pDen = den;
    return true;
}

QString FormatScale(int num, int den)
{
    return QStringLiteral("%1:%2").arg(num).arg(den);
}

DistanceInUnit ChooseDistanceUnit(double m)
{
    if (m < 0.001) {
        return {FormatNumber("%4.3g", m * 1000000.0), 0};
    }
    if (m < 0.01) {
        return {FormatNumber("%4.3g", m * 1000.0), 1};
    }
    if (m < 1.0) {
        return {FormatNumber("%4.3g", m * 100.0), 2};
    }
    if (m < 1000.0) {
        return {FormatNumber("%4.3g", m), 3};
    }
    if (m / 1000.0 < 1000.0) {
        return {FormatNumber("%4.3g", m / 1000.0), 4};
    }
    return {FormatNumber("%.0f", m / 1000.0), 4};
}

const QStringList& DistanceUnitNames()
{
    static const QStringList names = {QStringLiteral("microns"), QStringLiteral("mm"),
                                      QStringLiteral("cm"), QStringLiteral("m"),
                                      QStringLiteral("km")};
    return names;
}

double DistanceUnitFactor(int unitIndex)
{
    static const double factors[] = {0.000001, 0.001, 0.01, 1.0, 1000.0};
    if (unitIndex < 0 || unitIndex >= 5) {
        return 1.0;
    }
    return factors[unitIndex];
}

QString FormatDistance(double pixels, double dpi, double ratio)
{
    if (pixels == 0.0) {
        return QStringLiteral("0 km");
    }
    const double metres = pixels / dpi / ratio * 0.0254;
    const DistanceInUnit d = ChooseDistanceUnit(metres);
    return d.strNumber + QLatin1Char(' ') + DistanceUnitNames().at(d.nUnitIndex);
}

QString DefaultScalesText()
{
    return QStringLiteral("1:1\n1:25000\n1:50000\n1:100000\n1:150000\n1:200000\n1:250000\n"
                          "1:500000\n1:1000000\n");
}

QStringList ScaleListEntries(const QString& defaultScales, const QString& current, int* pSelected)
{
    QStringList entries;
    int selected = -1;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = defaultScales.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            break; // an unterminated last piece is not an entry
        }
        int num = 0;
        int den = 0;
        if (ParseScale(defaultScales.mid(start, end - start), true, &num, &den)) {
            const ScaleRatio reduced = ReduceRatio(num, den);
            entries.append(FormatScale(reduced.numerator, reduced.denominator));
            if (selected < 0 && entries.last() == current) {
                selected = static_cast<int>(entries.size()) - 1;
            }
        }
        start = end + 1;
    }
    if (selected < 0) {
        entries.append(current);
        selected = static_cast<int>(entries.size()) - 1;
    }
    *pSelected = selected;
    return entries;
}

void BuildScaleList(QComboBox* combo, int num, int den)
{
    const QString current = FormatScale(num, den);
    QSettings settings = ProgramSettings();
    const QString defaults =
        settings.value(QStringLiteral("MapSettings/DefaultScales"), DefaultScalesText()).toString();
    int selected = 0;
    const QStringList entries = ScaleListEntries(defaults, current, &selected);
    combo->addItems(entries);
    combo->setCurrentIndex(static_cast<int>(combo->count() - entries.size()) + selected);
}
