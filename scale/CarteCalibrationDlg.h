#pragma once

#include <QDialog>
#include <QString>

class CTessalyDoc;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// "Calibration de la carte": shows the traced line's length with the current
// parameters, asks for its true length and a unit, and computes either a new
// resolution (the scale being right) or a new scale (the resolution being
// right). A new dialog serves each traced line. User-interface thread only.
class CCarteCalibrationDlg : public QDialog
{
    Q_OBJECT

public:
    enum Mode
    {
        ModeAdjustResolution = 0,
        ModeAdjustScale = 1
    };

    explicit CCarteCalibrationDlg(QWidget* parent = nullptr);
    ~CCarteCalibrationDlg() override;

    // Inputs, set before OnInitDialog: the traced length in map pixels, the
    // map's resolution and scale.
    void SetInputs(double tracedLength, double dpi, int scaleNum, int scaleDen);

    // Prepares the label, the unit list and the pre-filled length.
    void OnInitDialog();
    // OnInitDialog, then the modal loop.
    int DoModal();

    // Results after OK.
    int GetMode() const { return m_nMode; }
    double GetResolution() const { return m_dResolution; }
    bool HasScale() const { return m_bScaleValid; }
    int GetScaleNum() const { return m_nResultNum; }
    int GetScaleDen() const { return m_nResultDen; }
    QString GetLabel() const { return m_strLabel; }

    // OK: validates the typed length, may ask the 1 % question, computes the
    // result and closes; refusals keep the dialog open.
    void accept() override;

private:
    void OnHelp();

    double m_dTracedLength = 0.0;
    double m_dResolution = 0.0;
    double m_dRatio = 0.0;
    double m_dEnteredLength = 0.0;
    int m_nMode = ModeAdjustResolution;
    int m_nResultNum = 0;
    int m_nResultDen = 0;
    bool m_bScaleValid = false;
    QString m_strLabel;

    QLabel* m_pLabel = nullptr;
    QLineEdit* m_pLengthEdit = nullptr;
    QComboBox* m_pUnitCombo = nullptr;
    QRadioButton* m_pModeResolution = nullptr;
    QRadioButton* m_pModeScale = nullptr;
};

// The view's hook at the end of a traced calibration line: runs the dialog for
// a line of tracedLength map pixels with the document's resolution and scale,
// and on OK applies the new resolution (SetResolution, mode 0) or the new
// scale (SetScale, mode 1). Returns true when the dialog ended with OK.
bool RunCalibration(CTessalyDoc& doc, double tracedLength, QWidget* parent);
