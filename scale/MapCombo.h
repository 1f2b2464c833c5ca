#pragma once

#include <QComboBox>
#include <QLineEdit>

// The edit part of the scale combo box. Only the characters of a scale
// ("0".."9" and ":") get in, whether typed, pasted or dropped: a typed or
// dropped text holding any other character is refused, and a paste keeps
// only the scale characters of the clipboard ("1:25 000" pastes as
// "1:25000"). Backspace, Enter, Escape, the keys that produce no character
// and the standard editing shortcuts (select all, copy, cut, paste, undo,
// redo) work as usual. The text is selected when the edit takes the focus
// from the keyboard or as its window opens, so that typing replaces it.
class CMapComboEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CMapComboEdit(QWidget* parent = nullptr);

    // The digits and the colon.
    static bool IsScaleCharacter(QChar c);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void PasteScaleCharacters();
};

// An editable, unsorted drop-down of scales whose edit part is a
// CMapComboEdit. Filled by BuildScaleList. It never completes what is typed
// from its list: "1:10000" stays "1:10000" though the list holds "1:100000".
class CMapCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit CMapCombo(QWidget* parent = nullptr);

    CMapComboEdit* Edit() const { return m_pEdit; }

private:
    CMapComboEdit* m_pEdit;
};
