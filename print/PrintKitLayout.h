#pragma once

#include <QRect>
#include <QString>

// The arithmetic of a print kit: the printout of the map at its print scale
// cut into sheets that overlap their neighbours by a set width, so that they
// can be glued or taped together. Sizes and positions are in printer pixels.
// Any thread.

struct PrintKitGrid
{
    int nPrintedWidth = 0; // the whole printout
    int nPrintedHeight = 0;
    int nBodyWidth = 0; // the map's room on one sheet
    int nBodyHeight = 0;
    int nOverlapX = 0; // shared by horizontal and vertical neighbours
    int nOverlapY = 0;
    int nAcross = 0; // sheets across and down; 0 when no grid fits
    int nDown = 0;

    int SheetCount() const { return nAcross * nDown; }
    bool IsValid() const { return nAcross > 0 && nDown > 0; }
    // The part of the printout that sheet (row, column) shows: a body-sized
    // window starting one step (body less overlap) after its left and upper
    // neighbours', cut at the printout's edges.
    QRect Window(int row, int column) const;
};

// The grid for a printout of printedW x printedH on bodies of bodyW x bodyH
// with overlaps of overlapX and overlapY. Invalid (0 sheets) when an
// dimension is empty or an overlap is negative or takes half a body or more
// (each sheet must show something of its own).
PrintKitGrid LayoutPrintKit(int printedW, int printedH, int bodyW, int bodyH, int overlapX,
                            int overlapY);

// A length in millimetres as whole printer pixels at dpi, rounded.
int MillimetresToPixels(double millimetres, int dpi);

// A sheet's label: its row as letters (A ... Z, AA, AB, ...), then its column
// from 1: "A1", "A2", ..., "B1". Row and column from 0.
QString SheetLabel(int row, int column);
