#pragma once

#include <QComboBox>
#include <QLineEdit>

// The edit part of the scale combo box: only the characters of a scale
// ("0".."9" and ":") and Backspace, Enter and Escape get through; every other
// character is dropped. Keys that produce no character (arrows, Delete) work
// as usual.
class CMapComboEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CMapComboEdit(QWidget* parent = nullptr);

    static bool IsAcceptedCharacter(QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// An editable, unsorted drop-down of scales whose edit part is a
// CMapComboEdit. Filled by BuildScaleList.
class CMapCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit CMapCombo(QWidget* parent = nullptr);

    CMapComboEdit* Edit() const { return m_pEdit; }

private:
    CMapComboEdit* m_pEdit;
};
