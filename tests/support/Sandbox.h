#pragma once

#include <QString>

// The path of name in the test's own temporary directory: test-env gives each
// test process a fresh one inside its sandbox and removes it afterwards.
QString SandboxPath(const QString& name);
