#pragma once

#include <cstdio>

#include <QString>
#include <QStringList>

#include "assemble/MapAssembler.h"

// What the assembly shows on standard error while it works: on a terminal,
// one bar rewritten in place (images placed, images left, the pass); to a
// file or a pipe, one line per image placed.
class AssemblyProgress : public AssemblyObserver
{
public:
    // names: one per capture, as the summary shows them. alreadyRefused:
    // captures refused before the assembly (unreadable), counted as done.
    AssemblyProgress(std::FILE* out, bool terminal, QStringList names, int alreadyRefused);

    void PassStarted(int pass, int waiting) override;
    void Trying(int index) override;
    void Placed(int index) override;

    // Ends the bar's line on a terminal; nothing otherwise.
    void Finish();

private:
    void DrawBar(const QString& current);

    std::FILE* m_out;
    bool m_terminal;
    QStringList m_names;
    int m_placed = 0;
    int m_refused;
    int m_pass = 0;
    bool m_barShown = false;
};

// True when standard error is a terminal.
bool StandardErrorIsTerminal();
