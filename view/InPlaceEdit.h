#pragma once

#include <QLineEdit>
#include <QRect>
#include <QString>

// The edit that the status bar opens over its resolution or scale pane.
// It takes the focus with its text selected; Enter and a click elsewhere
// end it with the typed text, Escape ends it with no change. At the end it
// sends WM_INPLACE_EDIT (pane id, pointer to the text) synchronously to
// every widget of its top-level window, then deletes itself. User-interface
// thread only.
class CInPlaceEdit : public QLineEdit
{
    Q_OBJECT

public:
    static constexpr int kControlId = 59147;

    // paneRect is in the coordinates of parent (the status bar); the edit
    // covers it, and widens for a longer text up to the parent's right
    // edge. number takes a number's characters only: the digits and the
    // decimal comma or point; otherwise only digits and the colon (a scale)
    // are taken.
    CInPlaceEdit(int paneId, const QString& initialText, bool number, const QRect& paneRect,
                 QWidget* parent);

    int PaneId() const { return m_nPaneId; }
    const QString& InitialText() const { return m_strInitial; }
    bool IsCancelled() const { return m_bCancelled; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool AcceptsCharacter(const QKeyEvent& event) const;
    void WidenToText();
    void Finish();

    int m_nPaneId;
    QString m_strInitial;
    bool m_bNumber;
    int m_nRightLimit;
    bool m_bCancelled = false;
    bool m_bFinished = false;
};
