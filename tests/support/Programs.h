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
