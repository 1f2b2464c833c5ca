#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "document/ProgramSettings.h"
#include "document/ScaleRatio.h"
#include "scale/CarteCalibrationDlg.h"
#include "tests/support/RecordingPrompts.h"

namespace {

// A calibration dialog for a line of `traced` pixels on a map at 96 DPI and
// 1:25000, prepared and shown (not modal) so that its buttons can be clicked.
struct OpenDialog
{
    explicit OpenDialog(double traced, double dpi = 96, int num = 1, int den = 25000)
    {
        dlg.SetInputs(traced, dpi, num, den);
        dlg.OnInitDialog();
        dlg.show();
    }
    QLineEdit* Length() { return dlg.findChild<QLineEdit*>(QStringLiteral("1017")); }
    QComboBox* Unit() { return dlg.findChild<QComboBox*>(QStringLiteral("1019")); }
    QLabel* Label() { return dlg.findChild<QLabel*>(QStringLiteral("1018")); }
    void Enter(const QString& length, const QString& unit, int mode)
    {
        Length()->setText(length);
        Unit()->setCurrentText(unit);
        dlg.findChild<QRadioButton*>(mode == 0 ? QStringLiteral("1020") : QStringLiteral("1021"))
            ->setChecked(true);
    }
    void Click(const char* id)
    {
        QTest::mouseClick(dlg.findChild<QPushButton*>(QString::fromLatin1(id)), Qt::LeftButton);
    }

    CCarteCalibrationDlg dlg;
};

const QString kOnePercentQuestion = QStringLiteral(
    "Question [Attention]: La distance actuellement mesurée et la distance que vous avez entrée "
    "diffèrent de "
    "moins de 1% ce qui est très peu pour ce genre de mesure.\n\nVoulez-vous tout de même "
    "calibrer la carte ?");

TEST(CalibrationDialog, PreFillsTheCurrentLengthInAFittingUnit)
{
    struct Case
    {
        double traced;
        const char* label;
        const char* length;
        const char* unit;
    } const cases[] = {
        {96, "635 m", "635", "m"},        {960, "6,35 km", "6,35", "km"},    {0, "0 km", "0", "km"},
        {0.001, "6,61 mm", "6,61", "mm"}, {400000, "2646 km", "2646", "km"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traced);
        OpenDialog d(c.traced);
        EXPECT_EQ(d.Label()->text(),
                  QStringLiteral("Avec les paramètres actuels, la distance tracée fait : ") +
                      QString::fromUtf8(c.label));
        EXPECT_EQ(d.Length()->text(), QString::fromUtf8(c.length));
        EXPECT_EQ(d.Unit()->currentText(), QString::fromUtf8(c.unit));
        EXPECT_EQ(d.Unit()->count(), 5);
    }
}

TEST(CalibrationDialog, ComputesTheResolutionOrTheScale)
{
    struct Case
    {
        double traced;
        const char* length;
        const char* unit;
        int mode;
        double resolution; // mode 0
        int num, den;      // mode 1, reduced as SetScale stores it
    } const cases[] = {
        // 700 m instead of 635 m: the map is at 96 x 25000 / 27559.055 DPI...
        {96, "700", "m", 0, 87.0857, 0, 0},
        // ...or at 100:2755000.
        {96, "700", "m", 1, 0, 1, 27550},
        // 2 km for 6.35 km: the map is larger than thought.
        {960, "2", "km", 1, 0, 1, 7874},
        // A line shorter in reality than on paper: n:100 with n >= 100.
        {100, "1", "cm", 1, 0, 66, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.traced << " " << c.length << c.unit);
        RecordingPrompts prompts;
        OpenDialog d(c.traced);
        d.Enter(QString::fromUtf8(c.length), QString::fromUtf8(c.unit), c.mode);
        d.Click("1");
        EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(prompts.Log().isEmpty());
        EXPECT_EQ(d.dlg.GetMode(), c.mode);
        if (c.mode == 0) {
            EXPECT_NEAR(d.dlg.GetResolution(), c.resolution, 0.001);
        } else {
            ASSERT_TRUE(d.dlg.HasScale());
            const ScaleRatio stored = ReduceRatio(d.dlg.GetScaleNum(), d.dlg.GetScaleDen());
            EXPECT_EQ(stored.numerator, c.num);
            EXPECT_EQ(stored.denominator, c.den);
        }
    }
}

TEST(CalibrationDialog, ReadsTheDecimalCommaAndThePoint)
{
    // 0.7 km, however it is written, is the 700 m of the case above.
    for (const char* length : {"0,7", "0.7", " 0,700 ", ",7", "7e-1", "0,7\u00a0"}) {
        SCOPED_TRACE(length);
        RecordingPrompts prompts;
        OpenDialog d(96);
        d.Enter(QString::fromUtf8(length), QStringLiteral("km"), 0);
        d.Click("1");
        EXPECT_TRUE(prompts.Log().isEmpty()) << prompts.Log().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
        EXPECT_NEAR(d.dlg.GetResolution(), 87.0857, 0.001);
    }
}

TEST(CalibrationDialog, PreFilledLengthIsAcceptedAsShown)
{
    // "6,35" km for a line that measures 6.35 km: less than 1 % off, so the
    // question comes, which it would not for a length that failed to read.
    RecordingPrompts prompts;
    OpenDialog d(960);
    ASSERT_EQ(d.Length()->text(), QStringLiteral("6,35"));
    d.Click("1");
    EXPECT_EQ(prompts.Log(), QStringList{kOnePercentQuestion});
}

TEST(CalibrationDialog, UnreducedScaleKeepsFourDigits)
{
    OpenDialog d(96);
    d.Enter(QStringLiteral("700"), QStringLiteral("m"), 1);
    d.Click("1");
    EXPECT_EQ(d.dlg.GetScaleNum(), 100);
    EXPECT_EQ(d.dlg.GetScaleDen(), 2755000);
}

TEST(CalibrationDialog, AsksBeforeCalibratingOnLessThanOnePercent)
{
    for (const bool bYes : {false, true}) {
        RecordingPrompts prompts;
        prompts.AnswerNext(bYes);
        OpenDialog d(96);
        d.Enter(QStringLiteral("636"), QStringLiteral("m"), 0);
        d.Click("1");
        EXPECT_EQ(prompts.Log(), QStringList{kOnePercentQuestion});
        EXPECT_FALSE(d.dlg.isVisible());
        EXPECT_EQ(d.dlg.result(), bYes ? QDialog::Accepted : QDialog::Rejected);
    }
    // 2 % off is not asked about.
    RecordingPrompts prompts;
    OpenDialog d(96);
    d.Enter(QStringLiteral("648"), QStringLiteral("m"), 0);
    d.Click("1");
    EXPECT_TRUE(prompts.Log().isEmpty());
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
}

TEST(CalibrationDialog, RefusesWhatIsNotAPositiveLength)
{
    struct Case
    {
        const char* length;
        const char* message;
    } const cases[] = {
        {"abc", "Warning [Tessaly]: Tapez un nombre."},
        {"", "Warning [Tessaly]: Tapez un nombre."},
        {"12 km", "Warning [Tessaly]: Tapez un nombre."},
        {"2,5,1", "Warning [Tessaly]: Tapez un nombre."},
        {"1,000.5", "Warning [Tessaly]: Tapez un nombre."},
        {"inf", "Warning [Tessaly]: Tapez un nombre."},
        {"0", "Warning [Erreur]: Merci d'entrer une distance positive (et non nulle)"},
        {"-5", "Warning [Erreur]: Merci d'entrer une distance positive (et non nulle)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        RecordingPrompts prompts;
        OpenDialog d(96);
        d.Length()->setText(QString::fromUtf8(c.length));
        d.Click("1");
        EXPECT_EQ(prompts.Log(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(d.dlg.isVisible()) << "the dialog stays open";
    }
}

TEST(CalibrationDialog, LineOfLengthZeroGivesNothingUsable)
{
    for (const int mode : {0, 1}) {
        OpenDialog d(0);
        d.Enter(QStringLiteral("5"), QStringLiteral("km"), mode);
        d.Click("1");
        EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
        if (mode == 0) {
            EXPECT_EQ(d.dlg.GetResolution(), 0.0) << "a resolution SetResolution ignores";
        } else {
            EXPECT_FALSE(d.dlg.HasScale());
        }
    }
}

TEST(CalibrationDialog, HelpSwitchesMessage50OnAndShowsIt)
{
    QSettings settings = ProgramSettings();
    settings.setValue(QStringLiteral("Tips/Tip50"), 1);
    settings.sync();
    RecordingPrompts prompts;
    OpenDialog d(96);
    d.Click("1022");
    settings.sync();
    EXPECT_EQ(settings.value(QStringLiteral("Tips/Tip50")).toInt(), 0);
    EXPECT_EQ(prompts.Log(), QStringList{QStringLiteral("Help: 50")});
    EXPECT_TRUE(d.dlg.isVisible());
}

} // namespace
