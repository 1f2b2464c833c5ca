#include "print/PrintKitDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "document/ProgramSettings.h"
#include "print/PrintCommands.h"
#include "print/PrintKit.h"
#include "print/PrintSettings.h"

namespace {

const QString kOverlapKey = QStringLiteral("WindowState/PrintKit/OverlapMm");
const QString kResolutionKey = QStringLiteral("WindowState/PrintKit/Resolution");
constexpr int kResolutions[] = {150, 300, 600};

} // namespace

PrintKitDlg::PrintKitDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Exporter en planches"));
    const QSettings settings = ProgramSettings();

    m_pPaper = new QLabel;
    auto* setup = new QPushButton(QStringLiteral("&Configuration de l'impression..."));
    connect(setup, &QPushButton::clicked, this, [this] {
        OnFilePrintSetup(this);
        ShowPaper();
    });

    m_pOverlap = new QDoubleSpinBox;
    m_pOverlap->setObjectName(QStringLiteral("overlap"));
    m_pOverlap->setDecimals(1);
    m_pOverlap->setRange(0.0, 5.0);
    m_pOverlap->setSingleStep(0.5);
    m_pOverlap->setSuffix(QStringLiteral(" cm"));
    m_pOverlap->setValue(settings.value(kOverlapKey, 10.0).toDouble() / 10.0);

    m_pResolution = new QComboBox;
    m_pResolution->setObjectName(QStringLiteral("resolution"));
    const int stored = settings.value(kResolutionKey, 300).toInt();
    for (const int dpi : kResolutions) {
        m_pResolution->addItem(QStringLiteral("%1 DPI").arg(dpi), dpi);
        if (dpi == stored) {
            m_pResolution->setCurrentIndex(m_pResolution->count() - 1);
        }
    }

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Papier :")), 0, 0);
    fields->addWidget(m_pPaper, 0, 1);
    fields->addWidget(setup, 0, 2);
    fields->addWidget(new QLabel(QStringLiteral("Recouvrement entre planches :")), 1, 0);
    fields->addWidget(m_pOverlap, 1, 1, 1, 2);
    fields->addWidget(new QLabel(QStringLiteral("Résolution de l'imprimante :")), 2, 0);
    fields->addWidget(m_pResolution, 2, 1, 1, 2);

    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Annuler"));
    connect(ok, &QPushButton::clicked, this, &PrintKitDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &PrintKitDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    ShowPaper();
}

void PrintKitDlg::ShowPaper()
{
    m_pPaper->setText(PaperDescription(DefaultPrinter().pageLayout()));
}

double PrintKitDlg::OverlapMillimetres() const
{
    return m_pOverlap->value() * 10.0;
}

int PrintKitDlg::Resolution() const
{
    return m_pResolution->currentData().toInt();
}

void PrintKitDlg::accept()
{
    QSettings settings = ProgramSettings();
    settings.setValue(kOverlapKey, OverlapMillimetres());
    settings.setValue(kResolutionKey, Resolution());
    settings.sync();
    QDialog::accept();
}
