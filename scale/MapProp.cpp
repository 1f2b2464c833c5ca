#include "scale/MapProp.h"

#include <cmath>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "scale/DecimalText.h"
#include "scale/MapCombo.h"
#include "scale/ScaleText.h"

CMapProp::CMapProp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Echelle et Résolution de la carte"));

    m_pResolutionEdit = new QLineEdit;
    m_pResolutionEdit->setObjectName(QStringLiteral("1015"));
    // Digits, blanks, the decimal comma and point: a typed comma is answered
    // by the whole-number message rather than dropped, which would turn 96,5
    // into 965.
    m_pResolutionEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.\\s]*")), this));
    m_pScaleCombo = new CMapCombo;
    m_pScaleCombo->setObjectName(QStringLiteral("1016"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Résolution de la carte (DPI) :")), 0, 0);
    fields->addWidget(m_pResolutionEdit, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Echelle de la carte :")), 1, 0);
    fields->addWidget(m_pScaleCombo, 1, 1);

    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Annuler"));
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &CMapProp::accept);
    connect(cancel, &QPushButton::clicked, this, &CMapProp::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

CMapProp::~CMapProp() = default;

void CMapProp::OnInitDialog()
{
    if (m_pDoc == nullptr) {
        return;
    }
    m_nResolution = static_cast<unsigned>(m_pDoc->GetResolution() + 0.5);
    m_pResolutionEdit->setText(QString::number(m_nResolution));
    const ScaleRatio scale = m_pDoc->GetScale();
    m_pScaleCombo->clear();
    BuildScaleList(m_pScaleCombo, scale.numerator, scale.denominator);
}

int CMapProp::DoModal()
{
    OnInitDialog();
    return exec();
}

void CMapProp::accept()
{
    double resolution = 0.0;
    if (!ReadDecimal(m_pResolutionEdit->text(), &resolution) || resolution < 0.0 ||
        resolution > 4294967295.0 || resolution != std::floor(resolution)) {
        Prompts().MessageBox(QStringLiteral("Tessaly"), QStringLiteral("Entrez un entier positif."),
                             UserPrompts::PromptIcon::Warning, false);
        m_pResolutionEdit->setFocus();
        return;
    }
    m_nResolution = static_cast<unsigned>(resolution);
    m_strScale = m_pScaleCombo->currentText();

    if (m_nResolution == 0) {
        Prompts().Error(QStringLiteral(
            "Merci d'entrer une résolution en DPI (Dot per inch : point par pouce) non nulle"));
        m_pResolutionEdit->setFocus();
        return;
    }
    if (!ParseScale(m_strScale, false, &m_nScaleNum, &m_nScaleDen)) {
        m_pScaleCombo->setFocus();
        return;
    }
    QDialog::accept();
}
