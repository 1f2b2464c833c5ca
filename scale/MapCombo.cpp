#include "scale/MapCombo.h"

#include <QKeyEvent>

CMapComboEdit::CMapComboEdit(QWidget* parent) : QLineEdit(parent) {}

bool CMapComboEdit::IsAcceptedCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Delete arrives as a character here but is an editing key, not typed text.
    return u == 0x08 || u == 0x0d || u == 0x1b || u == 0x7f || (u >= u'0' && u <= u'9') ||
           u == u':';
}

void CMapComboEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    for (const QChar c : text) {
        if (!IsAcceptedCharacter(c)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

CMapCombo::CMapCombo(QWidget* parent) : QComboBox(parent), m_pEdit(new CMapComboEdit)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(m_pEdit);
}
