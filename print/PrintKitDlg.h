#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;

// "Exporter en planches": the overlap between neighbouring sheets and the
// printer resolution of the print kit, over the paper of the print set-up
// (which its button changes). The overlap and the resolution are kept under
// "WindowState/PrintKit" when the dialog is accepted. User-interface thread
// only.
class PrintKitDlg : public QDialog
{
    Q_OBJECT

public:
    explicit PrintKitDlg(QWidget* parent = nullptr);

    double OverlapMillimetres() const;
    int Resolution() const;

    void accept() override;

private:
    void ShowPaper();

    QLabel* m_pPaper = nullptr;
    QDoubleSpinBox* m_pOverlap = nullptr;
    QComboBox* m_pResolution = nullptr;
};
