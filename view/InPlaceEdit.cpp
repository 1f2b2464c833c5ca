#include "view/InPlaceEdit.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>

#include "document/DocMessages.h"

CInPlaceEdit::CInPlaceEdit(int paneId, const QString& initialText, bool number,
                           const QRect& paneRect, QWidget* parent)
    : QLineEdit(parent), m_nPaneId(paneId), m_strInitial(initialText), m_bNumber(number),
      m_nRightLimit(parent != nullptr ? parent->width() : paneRect.right() + 1)
{
    setObjectName(QStringLiteral("InPlaceEdit%1").arg(kControlId));
    if (parent != nullptr) {
        setFont(parent->font());
    }
    setGeometry(paneRect);
    setText(initialText);
    show();
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

bool CInPlaceEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // These keys belong to the edit, not to the main window's accelerators.
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Delete:
            event->accept();
            return true;
        default:
            if (key->modifiers().testFlag(Qt::ControlModifier)) {
                event->accept();
                return true;
            }
            break;
        }
    }
    return QLineEdit::event(event);
}

bool CInPlaceEdit::AcceptsCharacter(const QKeyEvent& event) const
{
    if (event.key() == Qt::Key_Backspace) {
        return true;
    }
    const QString text = event.text();
    if (text.isEmpty()) {
        return true; // not a character: cursor keys, Delete...
    }
    const QChar c = text.at(0);
    const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (m_bNumber) {
        // Control characters (Ctrl + letter) keep their editing meaning. The
        // decimal comma is taken rather than dropped: "96,5" would be 965.
        return digit || c == QLatin1Char(',') || c == QLatin1Char('.') || !c.isPrint();
    }
    return digit || c == QLatin1Char(':');
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_bCancelled = true;
        if (parentWidget() != nullptr) {
            parentWidget()->setFocus(Qt::OtherFocusReason);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (parentWidget() != nullptr) {
            parentWidget()->setFocus(Qt::OtherFocusReason);
        }
        return;
    default:
        break;
    }
    if (!AcceptsCharacter(*event)) {
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (!event->text().isEmpty()) {
        WidenToText();
    }
}

void CInPlaceEdit::WidenToText()
{
    const int needed = fontMetrics().horizontalAdvance(text()) + 5;
    if (needed > width()) {
        resize(std::min(needed, std::max(width(), m_nRightLimit - x())), height());
    }
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The edit's own context menu does not end it.
    if (event->reason() != Qt::PopupFocusReason) {
        Finish();
    }
}

void CInPlaceEdit::Finish()
{
    if (m_bFinished) {
        return;
    }
    m_bFinished = true;
    if (!m_bCancelled) {
        const QString typed = text();
        const QList<QWidget*> all = window()->findChildren<QWidget*>();
        QList<QPointer<QWidget>> receivers(all.begin(), all.end());
        for (const QPointer<QWidget>& receiver : receivers) {
            if (receiver != nullptr && receiver != this) {
                DocMessageEvent message(WM_INPLACE_EDIT, m_nPaneId,
                                        reinterpret_cast<qintptr>(&typed));
                QCoreApplication::sendEvent(receiver, &message);
            }
        }
    }
    hide();
    deleteLater();
}
