// The scale and resolution command and the calibration hook, on a document
// holding a real map, with their dialogs driven as a user would.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include "MapDocFixture.h"
#include "document/ProgramSettings.h"
#include "scale/CarteCalibrationDlg.h"
#include "scale/MapCombo.h"
#include "scale/MapProp.h"
#include "scale/ScaleCommands.h"
#include "tests/support/RecordingPrompts.h"
#include "tests/support/WhenModal.h"

namespace {

class ScaleCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc = OpenMapDocument(NoiseMap(200, 150, 11), QStringLiteral("echelle.bmp"));
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(CanMapScaleResolution(*doc));
        doc->SetScale(1, 25000);
        ASSERT_EQ(doc->GetResolution(), 96.0);
        ForgetWrittenValues();
    }
    // Removes what the setters write, to see what a command writes.
    void ForgetWrittenValues()
    {
        QSettings settings = ProgramSettings();
        for (const char* key : {"LastDPI", "LastScaleNumerator", "LastScaleDenominator"}) {
            settings.remove(QStringLiteral("MapSettings/") + QLatin1String(key));
        }
        settings.sync();
        doc->SetModifiedFlag(false);
    }
    bool Written(const char* key)
    {
        QSettings settings = ProgramSettings();
        settings.sync();
        return settings.contains(QStringLiteral("MapSettings/") + QLatin1String(key));
    }
    // Runs command 32819 with the dialog filled in by fill, then OK.
    void RunMapProp(const std::function<void(CMapProp*)>& fill)
    {
        WhenModal<CMapProp>([fill](CMapProp* dlg) {
            fill(dlg);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
            if (dlg->isVisible()) {
                QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("2")),
                                  Qt::LeftButton);
            }
        });
        OnMapScaleResolution(*doc, nullptr);
    }
    // Runs the calibration hook for a traced line with the dialog filled in.
    bool Calibrate(double traced, const QString& length, const QString& unit, int mode)
    {
        WhenModal<CCarteCalibrationDlg>([&](CCarteCalibrationDlg* dlg) {
            dlg->findChild<QLineEdit*>(QStringLiteral("1017"))->setText(length);
            dlg->findChild<QComboBox*>(QStringLiteral("1019"))->setCurrentText(unit);
            dlg->findChild<QRadioButton*>(mode == 0 ? QStringLiteral("1020")
                                                    : QStringLiteral("1021"))
                ->setChecked(true);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
        });
        return RunCalibration(*doc, traced, nullptr);
    }

    RecordingPrompts prompts;
    std::unique_ptr<CTessalyDoc> doc;
};

TEST_F(ScaleCommands, DialogShowsTheRoundedResolutionAndAppliesIt)
{
    doc->SetResolution(87.09);
    ForgetWrittenValues();
    RunMapProp([](CMapProp* dlg) {
        EXPECT_EQ(dlg->findChild<QLineEdit*>(QStringLiteral("1015"))->text(), QStringLiteral("87"));
        EXPECT_EQ(dlg->ScaleCombo()->currentText(), QStringLiteral("1:25000"));
    });
    // 87 differs from 87.09: the resolution is set, the scale stays.
    EXPECT_EQ(doc->GetResolution(), 87.0);
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000}));
    EXPECT_TRUE(Written("LastDPI"));
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(ScaleCommands, TypedScaleIsStoredReduced)
{
    doc->SetScale(1, 50000);
    ForgetWrittenValues();
    RunMapProp([](CMapProp* dlg) { dlg->ScaleCombo()->setEditText(QStringLiteral("2:50000")); });
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000}));
    EXPECT_EQ(doc->GetPrintScale(), (ScaleRatio{1, 25000}));
    EXPECT_TRUE(Written("LastScaleDenominator"));
    EXPECT_FALSE(Written("LastDPI")) << "the resolution did not change";
}

TEST_F(ScaleCommands, TypedScaleConfirmedByReturnIsExactlyTheTypedOne)
{
    // The list holds 1:100000 and 1:150000; 1:10000 and 1:15000 are typed.
    for (const int den : {10000, 15000}) {
        bool bClosedByReturn = false;
        WhenModal<CMapProp>([den, &bClosedByReturn](CMapProp* dlg) {
            CMapCombo* combo = dlg->ScaleCombo();
            // Focus comes to a window's widget once the window is active: only
            // then does tabbing into the field select its text for the typing.
            ASSERT_TRUE(QTest::qWaitForWindowActive(dlg, 30000));
            combo->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(combo, QStringLiteral("1:%1").arg(den));
            QTest::keyClick(combo, Qt::Key_Return);
            bClosedByReturn = !dlg->isVisible();
            if (!bClosedByReturn) {
                QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("2")),
                                  Qt::LeftButton);
            }
        });
        OnMapScaleResolution(*doc, nullptr);
        EXPECT_TRUE(bClosedByReturn) << "one Return is OK";
        EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, den}));
    }
}

TEST_F(ScaleCommands, ResolutionIsReadAsAWholeNumberInEitherForm)
{
    const struct
    {
        const char* typed;
        double resolution;
    } cases[] = {{"300", 300}, {"300,0", 300}, {"300.0", 300}, {"1 200", 1200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        doc->SetResolution(96);
        RunMapProp([&c](CMapProp* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("1015"));
            edit->clear();
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.typed)) << "every character typed is kept";
        });
        EXPECT_EQ(doc->GetResolution(), c.resolution);
        EXPECT_TRUE(prompts.Log().isEmpty());
    }
}

TEST_F(ScaleCommands, SameValuesChangeNothing)
{
    RunMapProp([](CMapProp*) {});
    EXPECT_FALSE(Written("LastDPI"));
    EXPECT_FALSE(Written("LastScaleNumerator"));
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ScaleCommands, RefusalsKeepTheDialogOpenAndChangeNothing)
{
    const struct
    {
        const char* resolution;
        const char* scale;
        const char* message;
    } cases[] = {
        {"", "1:25000", "Warning [Tessaly]: Entrez un entier positif."},
        {"96,5", "1:25000", "Warning [Tessaly]: Entrez un entier positif."},
        {"0", "1:25000",
         "Error: Merci d'entrer une résolution en DPI (Dot per inch : point par pouce) non nulle"},
        {"300", "1:2:3",
         "Error [Tessaly]: Merci d'entrer une échelle au format x:y\nx:y signifiant : x cm sur la "
         "carte "
         "représentent y cm en réel"},
        {"300", "1:0",
         "Error [Tessaly]: Merci d'entrer une échelle avec des valeurs (numériques) non nulles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        prompts.Clear();
        bool bStayedOpen = false;
        WhenModal<CMapProp>([&](CMapProp* dlg) {
            dlg->findChild<QLineEdit*>(QStringLiteral("1015"))
                ->setText(QString::fromUtf8(c.resolution));
            dlg->ScaleCombo()->setEditText(QString::fromUtf8(c.scale));
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
            bStayedOpen = dlg->isVisible();
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
        });
        OnMapScaleResolution(*doc, nullptr);
        EXPECT_TRUE(bStayedOpen);
        EXPECT_EQ(prompts.Log(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(doc->GetResolution(), 96.0);
        EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000}));
    }
}

TEST_F(ScaleCommands, CalibrationSetsTheResolutionOrTheScale)
{
    // A 96-pixel line measures 635 m; it really is 700 m.
    EXPECT_TRUE(Calibrate(96, QStringLiteral("700"), QStringLiteral("m"), 1));
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 27550}));
    EXPECT_EQ(doc->GetResolution(), 96.0);

    doc->SetScale(1, 25000);
    EXPECT_TRUE(Calibrate(96, QStringLiteral("700"), QStringLiteral("m"), 0));
    EXPECT_NEAR(doc->GetResolution(), 87.0857, 0.0001);
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000}));
}

TEST_F(ScaleCommands, CalibrationThatChangesNothing)
{
    // Less than 1 % off, answered No.
    prompts.AnswerNext(false);
    EXPECT_FALSE(Calibrate(96, QStringLiteral("636"), QStringLiteral("m"), 0));
    EXPECT_EQ(prompts.Log().size(), 1);
    // A click without moving: no usable resolution nor scale.
    EXPECT_TRUE(Calibrate(0, QStringLiteral("5"), QStringLiteral("km"), 0));
    EXPECT_TRUE(Calibrate(0, QStringLiteral("5"), QStringLiteral("km"), 1));
    EXPECT_EQ(doc->GetResolution(), 96.0);
    EXPECT_EQ(doc->GetScale(), (ScaleRatio{1, 25000}));
    EXPECT_FALSE(Written("LastDPI"));
    EXPECT_FALSE(Written("LastScaleNumerator"));
}

} // namespace
