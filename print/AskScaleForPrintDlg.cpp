#include "print/AskScaleForPrintDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/TessalyDoc.h"
#include "scale/MapCombo.h"
#include "scale/ScaleText.h"

CAskScaleForPrintDlg::CAskScaleForPrintDlg(const CTessalyDoc& doc, QWidget* parent)
    : QDialog(parent), m_doc(doc)
{
    setWindowTitle(QStringLiteral("Echelle personnalisée pour l'impression"));
    m_pScaleCombo = new CMapCombo;
    m_pScaleCombo->setObjectName(QStringLiteral("1016"));

    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Annuler"));
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &CAskScaleForPrintDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CAskScaleForPrintDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pScaleCombo);
    layout->addLayout(buttons);
}

CAskScaleForPrintDlg::~CAskScaleForPrintDlg() = default;

void CAskScaleForPrintDlg::OnInitDialog()
{
    const ScaleRatio scale = m_doc.GetScale();
    m_pScaleCombo->clear();
    BuildScaleList(m_pScaleCombo, scale.numerator, scale.denominator);
}

int CAskScaleForPrintDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void CAskScaleForPrintDlg::accept()
{
    if (!ParseScale(m_pScaleCombo->currentText(), false, &m_nScaleNum, &m_nScaleDen)) {
        m_pScaleCombo->setFocus();
        return;
    }
    QDialog::accept();
}
