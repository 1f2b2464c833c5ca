#pragma once

#include "platform/WindowSystem.h"

class CTessalyDoc;

// What automatic moving asks of the program around it.
class AutoMoveHost
{
public:
    virtual ~AutoMoveHost() = default;

    // Runs the Capture command; the document's m_bAutoMoveStep is set while it
    // runs, so the command captures instead of advancing the run. It may end
    // the run (the grab failed): the step then stops before dragging.
    virtual void RunCapture() = 0;
    // Takes the program's main window off the screen for a whole-screen run.
    virtual void MinimizeMainWindow() = 0;
};

// What follows a step of automatic moving.
struct AutoMoveNext
{
    enum class Kind
    {
        NextStep, // arm the next step after nDelaySeconds
        Finished, // the sweep is complete: the last capture was taken
        Stopped,  // the run was ended inside the step (the grab failed)
    };

    Kind kind = Kind::Finished;
    int nDelaySeconds = 0;

    bool IsRunning() const { return kind == Kind::NextStep; }
    friend bool operator==(const AutoMoveNext&, const AutoMoveNext&) = default;
};

// Automatic moving: captures the area, then drags the other application's map
// by one capture area less 200 pixels, first to the left, then up, then row by
// row across the region, each capture carrying the displacement expected from
// the previous one. The state lives in the document's automatic-moving record
// (CTessalyDoc::AutoMove()); this class only runs the steps.
//
// Everything is measured in screen pixels, as the pointer moves: a drag
// scrolls a viewer showing its map at 100 % by exactly the displacement the
// next capture carries, so the common-zone search finds it where it looks
// first.
//
// The pauses (100, 200, 300 ms) go through WindowSystem::WaitForInput, so the
// other application has handled the inputs sent so far when the next one
// leaves, and the in-memory window system of the tests runs them without
// sleeping. User-interface thread only.
class CAutoMove
{
public:
    CAutoMove(CTessalyDoc& doc, WindowSystem& windows, AutoMoveHost& host);

    // Starts a run from the map position shown now in the capture area: cU
    // units up, cL left, cR right, cD down, delay seconds between steps (a
    // delay of 0 or less runs the steps one after the other, with only the
    // pauses between inputs). Runs the first step and returns what follows
    // it. A target window that no longer exists starts nothing (Stopped).
    AutoMoveNext StartAutoMove(int cU, int cL, int cR, int cD, int delay);

    // One step: brings the target to the front, captures, then drags to the
    // next position. Finished when the capture just taken was the last one.
    AutoMoveNext AutoMoveStep();

    // How many captures a run with these counts takes: cL along the first
    // row to the left, cU up its left column, then every row of the region
    // (negative counts taken as 0).
    static int CaptureCount(int cU, int cL, int cR, int cD);

private:
    AutoMoveNext Next() const;

    CTessalyDoc& m_doc;
    WindowSystem& m_windows;
    AutoMoveHost& m_host;
};
