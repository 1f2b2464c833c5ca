#pragma once

#include <array>

#include <QPointer>
#include <QRect>
#include <QStatusBar>
#include <QString>

class CInPlaceEdit;
class CTessalyDoc;
class CTextProgressCtrl;
class QLabel;

// Ids of the status bar's panes and children, as the program's resources
// number them.
enum StatusBarId : int
{
    ID_SEPARATOR = 0, // the message pane
    ID_INDICATOR_SCALE = 59142,
    ID_INDICATOR_RESOLUTION = 59143,
    ID_INDICATOR_SIZE = 59144,
    ID_INDICATOR_ZOOM = 59145,
    ID_PROGRESS_CTRL = 59146,
    ID_INPLACE_EDIT = 59147,
    ID_INDICATOR_LOWMEM = 59154,
};

// The main window's status bar: the message pane ("Prêt" and the command
// prompts), five indicator panes (low memory, zoom, map size, resolution,
// scale) each as wide as its sample text, their tooltips while a map is
// shown, a text progress bar over the message pane while a job runs, and
// the in-place edits of the resolution and scale panes (double-click). It
// receives the document's WM_PROGRESS and WM_PHASE messages itself.
// User-interface thread only.
class CDuriruvuveStatusBar : public QStatusBar
{
    Q_OBJECT

public:
    explicit CDuriruvuveStatusBar(QWidget* parent = nullptr);
    ~CDuriruvuveStatusBar() override;

    // The document whose values the panes show; the bar becomes the
    // receiver of its progress and phase messages.
    void SetDocument(CTessalyDoc* doc);
    // The idle update of the five indicator panes.
    void UpdatePanes();

    // Text and rectangle (in the bar's coordinates) of a pane by id;
    // ID_SEPARATOR is the message pane.
    QString PaneText(int id) const;
    QRect PaneRect(int id) const;
    // The sample text a pane is measured on.
    static QString PaneSample(int id);

    // Automatic moving: the progress bar shows "Capture <capture> sur
    // <total>" filled to capture / total, and the document's job progress
    // stays off it until the run ends; the message pane then shows message.
    void ShowSweepStep(int capture, int total);
    void EndSweep(const QString& message);

    CTextProgressCtrl* ProgressCtrl() const { return m_pProgress; }
    // The open in-place edit, or null.
    CInPlaceEdit* InPlaceEdit() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Pane(int id) const;
    void SetPaneText(int id, const QString& text);
    void OnProgress(int total, int done);
    void OnPhase(int phase);
    void PlaceProgress();
    void ShowProgress();

    QPointer<CTessalyDoc> m_pDoc;
    std::array<QLabel*, 5> m_apPanes{};
    CTextProgressCtrl* m_pProgress = nullptr;
    QPointer<CInPlaceEdit> m_pEdit;
    bool m_bSweep = false;
};
