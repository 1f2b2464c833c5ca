#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The automatic-moving dialog (160, "Module de déplacement / acquisition
// automatique de carte"): how many capture-area units to go up (1024), left
// (1025), right (1026) and down (1027) from the start, around a small picture
// of the capture area, and the pause between two steps in seconds (1023).
// The counts start at 0 each time; the pause starts at "Settings/AutomoveTempo"
// (default 10) and is written back there on Ok. A field that is not a whole
// number refuses Ok with "Tapez un nombre entier." and takes the focus back.
// "Aide..." (1022) shows help message 51. User-interface thread only.
class CAutoMoveConfigDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAutoMoveConfigDlg(QWidget* parent = nullptr);

    // The values read by the last accepted Ok.
    int UpCount() const { return m_nUp; }
    int LeftCount() const { return m_nLeft; }
    int RightCount() const { return m_nRight; }
    int DownCount() const { return m_nDown; }
    int Delay() const { return m_nDelay; }

    void accept() override;

private:
    QLineEdit* MakeField(int id, const QString& text);

    QLineEdit* m_pUp = nullptr;
    QLineEdit* m_pLeft = nullptr;
    QLineEdit* m_pRight = nullptr;
    QLineEdit* m_pDown = nullptr;
    QLineEdit* m_pDelay = nullptr;
    int m_nUp = 0;
    int m_nLeft = 0;
    int m_nRight = 0;
    int m_nDown = 0;
    int m_nDelay = 10;
};
