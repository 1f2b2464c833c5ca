#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Keeps every dialog of the program at least as wide as the window
// manager's title bar needs for its title, so that no title is cut
// ("Configuration de la c…election de la fenetre"). Installed on the
// application, it widens each dialog as it is shown, before the dialog
// places itself over its parent. User-interface thread only.
class DialogFit : public QObject
{
    Q_OBJECT

public:
    explicit DialogFit(QObject* parent = nullptr);

    // The width of a title bar showing title whole: the text in the title
    // font (the application's, bold, as window managers draw titles by
    // default) with room for the window icon and three buttons.
    static int TitleBarWidth(const QString& title);

    // Widens window, a dialog, to TitleBarWidth of its title; a fixed
    // width is raised with it.
    static void FitTitle(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
