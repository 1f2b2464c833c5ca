#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include "X11Driver.h"

// What every capture scenario shares: the program and the other application
// started as processes, the steps a person takes in Tessaly's dialogs, and the
// saved map compared with its source.

inline const QString kMainWindow = QStringLiteral(" - Tessaly$");
// The main window once a capture has made the map, marked as modified by its
// leading star (xdotool matches bytes, not characters: nothing past the
// accent).
inline const QString kMapWindow = QStringLiteral("^\\*Carte non enregistr");
inline const QString kConfigDialog = QStringLiteral("^Configuration de la capture");
inline const QString kAutoMoveDialog = QStringLiteral("^Module de d");
inline const QString kInformation = QStringLiteral("^Information");
inline const QString kTipDialog = QStringLiteral("^Bien d.+marrer avec Tessaly");
inline const QString kWarning = QStringLiteral("^Attention");
inline const QString kSaveDialog = QStringLiteral("^Enregistrer sous");

// The topographic map of most scenarios.
inline const QSize kTopoSize(3000, 2200);
// feh's window; it shows the middle of the map at first.
inline const QString kViewerGeometry = QStringLiteral("1000x800+100+100");
// Where the capture area of most scenarios is dragged on the screen, and its
// size once made even (600 x 450).
inline const QPoint kAreaCorner(300, 250);
inline const QPoint kAreaDragEnd(901, 701);
inline constexpr int kAreaWidth = 600;
inline constexpr int kAreaHeight = 450;
inline constexpr int kStepX = kAreaWidth - 200;
inline constexpr int kStepY = kAreaHeight - 200;

class CaptureScenario : public testing::Test
{
protected:
    // What every scenario starts from: the messages a person has already
    // switched off with "Ne plus afficher".
    static void StartingSettings();

    void SetUp() override;
    void TearDown() override;

    // Files of this test, apart from those of the tests before it.
    static QString TempPath(const QString& name);

    // A generated map of the kind "topo" (shaded relief) or "real" (flat
    // fills, thin lines, labels, a graticule).
    QString MakeMap(const QString& name, int seed, QSize size = kTopoSize,
                    const QString& kind = QStringLiteral("topo"));

    // Starts program; its output goes to the test's unless channels says
    // otherwise. It is killed at the end of the test.
    QProcess& Start(const QString& program, const QStringList& args,
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels);

    // feh on the maps; returns its window.
    QString StartViewer(const QStringList& maps);

    QString StartTessaly();

    // "Configuration" (F9) up to the frozen image of the target: the window
    // whose title starts with targetKey (typed in the list), or the whole
    // screen when targetKey is empty. Returns the dialog, now laid over the
    // target ("" on failure).
    QString OpenAreaSelection(const QString& main, const QString& targetKey);
    // Called once the target is chosen in the dialog's list, before its
    // first "Ok": where the desktop asks the user before it shares the
    // target, the scenario answers here.
    virtual void TargetChosen() {}
    // The second "Ok" of the dialog, and its end.
    void FinishConfiguration(const QString& dialog);

    // The drag that marks the area on the frozen image, in screen
    // coordinates: through XTEST, or as the scenario's desktop takes a mouse.
    virtual void DragPointer(QPoint from, QPoint to);

    // "Détecter" (Alt+D) in the dialog's second phase: the dialog leaves the
    // screen while the map is dragged and comes back with the masks, which
    // are left as they come.
    void DetectMasks(const QString& dialog);

    // The whole configuration on feh's window, or the whole screen when
    // wholeScreen; the area is dragged on the frozen image from corner to
    // dragEnd (screen coordinates) and, with detect, the masks are proposed
    // by "Détecter" and accepted as they come.
    void Configure(const QString& main, bool wholeScreen, QPoint corner = kAreaCorner,
                   QPoint dragEnd = kAreaDragEnd, bool detect = false);

    // "Déplacement auto" (F10) with the counts up, left, right, down.
    void StartAutoMove(const QString& main, int up, int left, int right, int down, int delay);

    // "Enregistrer au format PNG..." into path.
    void SavePng(const QString& main, const QString& path);

    // Saves the map until check holds on the file saved (the last captures
    // may still be merging when a run ends); check gives its verdict and a
    // summary of the file. Returns the last summary; a failure names it.
    QString SaveUntil(const QString& main,
                      const std::function<bool(const QString&, QString*)>& check);

    // Saves the map until it has the expected size and equals a region of the
    // source; with canvasAside, but for its white canvas. Returns the
    // comparison's summary line.
    QString ExpectSavedMapIsSourceRegion(const QString& main, QSize expected,
                                         bool canvasAside = false);

    // The end of a run brings Tessaly's main window back to the front.
    void ExpectBroughtToFront(const QString& main);

    void CloseInformation();

    // Waits for the end of an automatic run: its end message, or help message
    // 102 (no common zone) or a box saying why a capture was refused, which
    // end it early. False when none came.
    static bool WaitForRunEnd();
    // The end of a run that nothing refused: its end message, closed.
    void ExpectRunEndsWell();

    QString m_strSource;
    // The key that picks the target in the capture dialog's list.
    QString m_strTargetKey = QStringLiteral("f");
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
