#pragma once

#include <QSettings>
#include <QStringList>

#include "document/ProgramSettings.h"
#include "tests/support/Wait.h"

// The program's settings, emptied (each test process has a private file).
inline void ClearSettings()
{
    QSettings settings = ProgramSettings();
    settings.clear();
    settings.sync();
}

inline QVariant SettingValue(const QString& key)
{
    QSettings settings = ProgramSettings();
    return settings.value(key);
}

inline void SetSetting(const QString& key, const QVariant& value)
{
    QSettings settings = ProgramSettings();
    settings.setValue(key, value);
    settings.sync();
}
