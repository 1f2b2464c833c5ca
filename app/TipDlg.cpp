#include "TipDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QFile>
#include <QPushButton>

#include "capture/ImageStatic.h"
#include "resources/Resources.h"

namespace {

constexpr int kMargin = 10;
constexpr int kDialogWidth = CTipDlg::kPictureWidth + 2 * kMargin;

} // namespace

CTipDlg::CTipDlg(int n, int picture, QWidget* parent) : QDialog(parent), m_nMessage(n)
{
    setWindowTitle(QStringLiteral("Bien démarrer avec Tessaly"));

    m_pPicture = new CImageStatic(this);
    m_pPicture->setGeometry((kDialogWidth - kPictureWidth) / 2, kMargin, kPictureWidth,
                            kPictureHeight);
    QFile file(ImageResourcePath(picture));
    if (file.open(QIODevice::ReadOnly)) {
        m_pPicture->LoadImageBytes(file.readAll());
    }

    const int rowTop = kMargin + kPictureHeight + kMargin;
    m_pDontShowAgain = new QCheckBox(QStringLiteral("Ne plus afficher"), this);
    m_pDontShowAgain->adjustSize();
    m_pClose = new QPushButton(QStringLiteral("Fermer"), this);
    m_pClose->setDefault(true);
    m_pClose->adjustSize();
    const int rowHeight = std::max(m_pDontShowAgain->height(), m_pClose->height());
    m_pDontShowAgain->move(kMargin, rowTop + (rowHeight - m_pDontShowAgain->height()) / 2);
    m_pClose->move(kDialogWidth - kMargin - m_pClose->width(), rowTop);
    // Messages 100 and above answer a help command: they are shown every time.
    m_pDontShowAgain->setVisible(n < 100);

    connect(m_pClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(kDialogWidth, rowTop + rowHeight + kMargin);
}

bool CTipDlg::IsDontShowAgainChecked() const
{
    return m_nMessage < 100 && m_pDontShowAgain->isChecked();
}
