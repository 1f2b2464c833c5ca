#include "scale/MapCombo.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QValidator>

namespace {

// Refuses any text with a character that has no place in a scale. Whether
// the scale is well formed is for ParseScale to say, with its messages.
class ScaleCharactersValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            if (!CMapComboEdit::IsScaleCharacter(c)) {
                return Invalid;
            }
        }
        return Acceptable;
    }
};

} // namespace

CMapComboEdit::CMapComboEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new ScaleCharactersValidator(this));
}

bool CMapComboEdit::IsScaleCharacter(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(':');
}

void CMapComboEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteScaleCharacters();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CMapComboEdit::PasteScaleCharacters()
{
    if (isReadOnly()) {
        return;
    }
    QString scale;
    for (const QChar c : QGuiApplication::clipboard()->text()) {
        if (IsScaleCharacter(c)) {
            scale.append(c);
        }
    }
    if (scale.isEmpty()) {
        return; // nothing of a scale: the text stays as it is
    }
    // Replaces the selection, as a paste does, and stays one undo step.
    insert(scale);
}

void CMapComboEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
        selectAll();
    }
}

CMapCombo::CMapCombo(QWidget* parent) : QComboBox(parent), m_pEdit(new CMapComboEdit)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setLineEdit(m_pEdit);
    // The combo box would complete the typed text inline from its list and
    // let Return accept the completion: a tenfold scale error for a user
    // typing 1:10000 next to 1:100000. The list stays in the drop-down.
    setCompleter(nullptr);
}
