#include "scale/CarteCalibrationDlg.h"

#include <cmath>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "scale/Calibration.h"
#include "scale/DecimalText.h"
#include "scale/ScaleText.h"

namespace {

constexpr int kHelpMessage = 50;
constexpr int kUnitKm = 4;

} // namespace

CCarteCalibrationDlg::CCarteCalibrationDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Calibration de la carte"));

    m_pLabel =
        new QLabel(QStringLiteral("La distance tracée, avec les paramètres actuels, fait :"));
    m_pLabel->setObjectName(QStringLiteral("1018"));

    auto* lengthLabel = new QLabel(QStringLiteral("Entrez sa véritable longueur : "));
    m_pLengthEdit = new QLineEdit;
    m_pLengthEdit->setObjectName(QStringLiteral("1017"));
    m_pUnitCombo = new QComboBox;
    m_pUnitCombo->setObjectName(QStringLiteral("1019"));
    auto* lengthRow = new QHBoxLayout;
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(m_pLengthEdit, 1);
    lengthRow->addWidget(m_pUnitCombo);

    auto* modeGroup = new QGroupBox(QStringLiteral("Mode de calibration :"));
    m_pModeResolution =
        new QRadioButton(QStringLiteral("L'echelle est connue\nAjuster la résolution\n(DPI)"));
    m_pModeResolution->setObjectName(QStringLiteral("1020"));
    m_pModeScale = new QRadioButton(QStringLiteral("La résolution est connue\nAjuster l'échelle"));
    m_pModeScale->setObjectName(QStringLiteral("1021"));
    m_pModeResolution->setChecked(true);
    auto* modeRow = new QHBoxLayout(modeGroup);
    modeRow->addWidget(m_pModeResolution);
    modeRow->addWidget(m_pModeScale);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"));
    cancel->setObjectName(QStringLiteral("2"));
    auto* help = new QPushButton(QStringLiteral("Aide..."));
    help->setObjectName(QStringLiteral("1022"));
    connect(ok, &QPushButton::clicked, this, &CCarteCalibrationDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCarteCalibrationDlg::reject);
    connect(help, &QPushButton::clicked, this, &CCarteCalibrationDlg::OnHelp);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pLabel);
    layout->addLayout(lengthRow);
    layout->addWidget(modeGroup);
    layout->addLayout(buttons);
}

CCarteCalibrationDlg::~CCarteCalibrationDlg() = default;

void CCarteCalibrationDlg::SetInputs(double tracedLength, double dpi, int scaleNum, int scaleDen)
{
    m_dTracedLength = tracedLength;
    m_dResolution = dpi;
    m_dRatio = scaleDen != 0 ? static_cast<double>(scaleNum) / static_cast<double>(scaleDen) : 0.0;
}

void CCarteCalibrationDlg::OnInitDialog()
{
    if (m_dRatio == 0.0) {
        return;
    }
    m_strLabel = QStringLiteral("Avec les paramètres actuels, la distance tracée fait : ") +
                 FormatDistance(m_dTracedLength, m_dResolution, m_dRatio);
    m_pLabel->setText(m_strLabel);
    m_dEnteredLength = 0.0;
    m_nMode = ModeAdjustResolution;
    m_pModeResolution->setChecked(true);

    m_pUnitCombo->clear();
    m_pUnitCombo->addItems(DistanceUnitNames());
    m_pUnitCombo->setCurrentIndex(kUnitKm);

    if (m_dTracedLength == 0.0) {
        m_pLengthEdit->setText(QStringLiteral("0"));
        return;
    }
    const double metres = m_dTracedLength / m_dResolution / m_dRatio * 0.0254;
    const DistanceInUnit d = ChooseDistanceUnit(metres);
    m_pLengthEdit->setText(d.strNumber);
    m_pUnitCombo->setCurrentIndex(d.nUnitIndex);
}

int CCarteCalibrationDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CCarteCalibrationDlg::accept()
{
    double entered = 0.0;
    if (!ReadDecimal(m_pLengthEdit->text(), &entered)) {
        Prompts().MessageBox(QStringLiteral("Tessaly"), QStringLiteral("Tapez un nombre."),
                             UserPrompts::PromptIcon::Warning, false);
        m_pLengthEdit->setFocus();
        return;
    }
    m_dEnteredLength = entered;
    m_nMode = m_pModeScale->isChecked() ? ModeAdjustScale : ModeAdjustResolution;

    if (!(m_dEnteredLength > 0.0)) {
        Prompts().MessageBox(QStringLiteral("Erreur"),
                             QStringLiteral("Merci d'entrer une distance positive (et non nulle)"),
                             UserPrompts::PromptIcon::Warning, false);
        m_pLengthEdit->setFocus();
        return;
    }

    const double a = EnteredLengthInches(m_dEnteredLength, m_pUnitCombo->currentIndex());
    const double b = TracedLengthInches(m_dTracedLength, m_dResolution, m_dRatio);
    if (DiffersByLessThanOnePercent(b, a)) {
        const bool bYes = Prompts().MessageBox(
            QStringLiteral("Attention"),
            QStringLiteral("La distance actuellement mesurée et la distance que vous avez entrée "
                           "diffèrent de moins de 1% ce qui est très peu pour ce genre de "
                           "mesure.\n\nVoulez-vous tout de même calibrer la carte ?"),
            UserPrompts::PromptIcon::Question, true);
        if (!bYes) {
            reject();
            return;
        }
    }

    if (m_nMode == ModeAdjustResolution) {
        m_dResolution = CalibratedResolution(m_dTracedLength, a, m_dRatio);
    } else {
        m_bScaleValid =
            CalibratedScale(m_dTracedLength, a, m_dResolution, &m_nResultNum, &m_nResultDen);
    }
    QDialog::accept();
}

void CCarteCalibrationDlg::OnHelp()
{
    QSettings settings = ProgramSettings();
    settings.setValue(QStringLiteral("Tips/Tip%1").arg(kHelpMessage), 0);
    settings.sync();
    Prompts().ShowHelpMessage(kHelpMessage);
}

bool RunCalibration(CTessalyDoc& doc, double tracedLength, QWidget* parent)
{
    const ScaleRatio scale = doc.GetScale();
    CCarteCalibrationDlg dlg(parent);
    dlg.SetInputs(tracedLength, doc.GetResolution(), scale.numerator, scale.denominator);
    if (dlg.DoModal() != QDialog::Accepted) {
        return false;
    }
    if (dlg.GetMode() == CCarteCalibrationDlg::ModeAdjustResolution) {
        // A line of length 0 gives 0, which SetResolution ignores.
        if (std::isfinite(dlg.GetResolution())) {
            doc.SetResolution(dlg.GetResolution());
        }
    } else if (dlg.HasScale()) {
        doc.SetScale(dlg.GetScaleNum(), dlg.GetScaleDen());
    }
    return true;
}
