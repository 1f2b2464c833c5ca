#pragma once

#include <QDialog>
#include <QString>

class CMapCombo;
class CTessalyDoc;
class QLineEdit;

// "Echelle et Résolution de la carte": the map's resolution as a whole number
// of DPI and its scale, picked from the proposed scales or typed. The results
// are read after OK; the caller applies them. User-interface thread only.
class CMapProp : public QDialog
{
    Q_OBJECT

public:
    explicit CMapProp(QWidget* parent = nullptr);
    ~CMapProp() override;

    // The document whose values pre-fill the dialog; null pre-fills nothing.
    void SetDocument(const CTessalyDoc* doc) { m_pDoc = doc; }

    // Pre-fills the resolution and the scale list.
    void OnInitDialog();
    // OnInitDialog, then the modal loop.
    int DoModal();

    unsigned GetResolution() const { return m_nResolution; }
    int GetScaleNum() const { return m_nScaleNum; }
    int GetScaleDen() const { return m_nScaleDen; }
    CMapCombo* ScaleCombo() const { return m_pScaleCombo; }

    // OK: refuses an empty or zero resolution and a malformed scale, keeping
    // the dialog open.
    void accept() override;

private:
    const CTessalyDoc* m_pDoc = nullptr;
    unsigned m_nResolution = 0;
    QString m_strScale;
    int m_nScaleNum = 0;
    int m_nScaleDen = 0;

    QLineEdit* m_pResolutionEdit = nullptr;
    CMapCombo* m_pScaleCombo = nullptr;
};
