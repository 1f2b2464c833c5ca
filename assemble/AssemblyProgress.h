#pragma once

#include <cstdio>

#include <QString>
#include <QStringList>

#include "assemble/MapAssembler.h"

// What the assembly shows on standard error while it works: on a terminal,
// one bar rewritten in place (images read, then images placed, images left
// and the pass), lines for the images refused on reading written above it;
// to a file or a pipe, one line per image refused on reading or placed.
class AssemblyProgress : public AssemblyObserver
{
public:
    // names: one per capture, as the summary shows them.
    AssemblyProgress(std::FILE* out, bool terminal, QStringList names);

    // Image index is being read.
    void Reading(int index);
    // Image index could not be read, for that reason; it counts as done.
    void RefusedOnReading(int index, const QString& reason);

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
    int m_refused = 0;
    bool m_reading = true;
    int m_read = 0; // the image being read
    int m_pass = 0;
    bool m_barShown = false;
};

// True when standard error is a terminal.
bool StandardErrorIsTerminal();
