#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class CImageStatic;

// The help message dialog "Bien démarrer avec Tessaly": the message's picture
// (389 x 354, centred, 10 pixels from the top), the box "Ne plus afficher"
// (hidden for messages 100 and above, which cannot be switched off) and the
// button "Fermer", which accepts the dialog. The switch itself is written by
// ShowHelpMessage (HelpMessages.h).
class CTipDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kPictureWidth = 389;
    static constexpr int kPictureHeight = 354;

    // n: the message number; picture: its IMAGE resource number.
    CTipDlg(int n, int picture, QWidget* parent = nullptr);

    int MessageNumber() const { return m_nMessage; }
    bool IsDontShowAgainChecked() const;
    QCheckBox* DontShowAgainBox() const { return m_pDontShowAgain; }
    QPushButton* CloseButton() const { return m_pClose; }
    CImageStatic* Picture() const { return m_pPicture; }

private:
    int m_nMessage;
    CImageStatic* m_pPicture = nullptr;
    QCheckBox* m_pDontShowAgain = nullptr;
    QPushButton* m_pClose = nullptr;
};
