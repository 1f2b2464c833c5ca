#pragma once

#include <functional>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSettings>
#include <QStringList>

#include "document/ProgramSettings.h"

// Processes events until condition holds or the deadline passes; returns
// whether it holds.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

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
