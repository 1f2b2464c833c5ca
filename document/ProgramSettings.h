#pragma once

#include <QSettings>
#include <QString>

// The identity the program's settings are stored under (on Linux,
// $XDG_CONFIG_HOME/Quarvel Software/Tessaly.conf); the application object
// carries it too.
inline const QString kSettingsOrganization = QStringLiteral("Quarvel Software");
inline const QString kSettingsApplication = QStringLiteral("Tessaly");

// The program's settings tree in native format, opened afresh, so that it
// reads what other instances wrote. Sections are groups, e.g.
// "WindowState/MainFrame".
QSettings ProgramSettings();
