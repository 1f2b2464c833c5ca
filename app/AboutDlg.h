#pragma once

#include <QDialog>

// The about box (command 57664): the program icon, its version, links to the
// maker's web page and e-mail, and the disclaimer.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr const char* kVersionLine = "Tessaly version 1.46";

    explicit CAboutDlg(QWidget* parent = nullptr);
};
