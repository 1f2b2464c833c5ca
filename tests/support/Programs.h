#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "Wait.h"

// Runs program with arguments to its end, its standard error going to the
// test's; keeps its standard output in *output. Returns its exit code, or -1
// when it did not start, crashed or was still running after timeoutMs (it is
// killed then).
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = kWaitMs);

// What a program run without any display left behind.
struct ProgramRun
{
    int exitCode = -1; // -1 when it did not start, crashed or timed out
    QString errors;    // its standard error
    QString output;    // its standard output
};

// Runs program with arguments to its end with DISPLAY and QT_QPA_PLATFORM
// removed from its environment, as on a machine without a screen; keeps both
// of its output streams. It is killed after timeoutMs.
ProgramRun RunWithoutDisplay(const QString& program, const QStringList& arguments, int timeoutMs);
