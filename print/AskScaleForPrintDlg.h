#pragma once

#include <QDialog>

class CMapCombo;
class CTessalyDoc;

// "Echelle personnalisée pour l'impression": a scale picked from the
// proposed scales or typed, for printing at the user scale. The scale is read
// after OK, as typed (not reduced). User-interface thread only.
class CAskScaleForPrintDlg : public QDialog
{
    Q_OBJECT

public:
    CAskScaleForPrintDlg(const CTessalyDoc& doc, QWidget* parent = nullptr);
    ~CAskScaleForPrintDlg() override;

    // Fills the list with the proposed scales, the map scale selected.
    void OnInitDialog();
    // OnInitDialog, then the modal loop.
    int DoModal();

    int GetScaleNum() const { return m_nScaleNum; }
    int GetScaleDen() const { return m_nScaleDen; }
    CMapCombo* ScaleCombo() const { return m_pScaleCombo; }

    // OK: a malformed scale shows its message and keeps the dialog open.
    void accept() override;

private:
    const CTessalyDoc& m_doc;
    CMapCombo* m_pScaleCombo = nullptr;
    int m_nScaleNum = 0;
    int m_nScaleDen = 0;
};
