#include "DialogFit.h"

#include <algorithm>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>

DialogFit::DialogFit(QObject* parent) : QObject(parent) {}

int DialogFit::TitleBarWidth(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // The icon and the buttons are squares about as high as the bar.
    const int button = metrics.height() + 8;
    return metrics.horizontalAdvance(title) + 4 * button + 2 * metrics.averageCharWidth();
}

void DialogFit::FitTitle(QWidget* window)
{
    const int needed = TitleBarWidth(window->windowTitle());
    if (window->width() >= needed) {
        return;
    }
    window->setMaximumWidth(std::max(window->maximumWidth(), needed));
    window->setMinimumWidth(std::max(window->minimumWidth(), needed));
    window->resize(needed, window->height());
}

bool DialogFit::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees the show event before the dialog does, and the dialog
    // centres itself over its parent on that event, at its new width.
    if (event->type() == QEvent::Show) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog != nullptr && dialog->isWindow()) {
            FitTitle(dialog);
        }
    }
    return QObject::eventFilter(watched, event);
}
