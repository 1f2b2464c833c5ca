#pragma once

#include <QString>

// The program's settings tree: QSettings(kSettingsOrganization,
// kSettingsApplication) in native format. Sections are groups, e.g.
// "WindowState/MainFrame".
inline const QString kSettingsOrganization = QStringLiteral("Quarvel Software");
inline const QString kSettingsApplication = QStringLiteral("Tessaly");
