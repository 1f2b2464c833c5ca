#pragma once

#include <QAbstractButton>
#include <QCursor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "print/TessalyPrintHelper.h"

class CTessalyDoc;
class QCheckBox;
class QGraphicsView;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QRadioButton;

// A button drawn from a bitmap of four equal frames side by side: normal,
// pressed, focused and disabled. The bitmap's classic button colours (black,
// dark grey, light grey, white) are mapped to the palette's, and the frames
// are rebuilt when the palette changes.
class CSpecialPrintPreviewMappedBitmapButton : public QAbstractButton
{
    Q_OBJECT

public:
    CSpecialPrintPreviewMappedBitmapButton(const QString& bitmap, QWidget* parent = nullptr);

    void SetBitmap(const QString& bitmap);
    const QString& Bitmap() const { return m_strBitmap; }
    QSize sizeHint() const override;

    enum Frame
    {
        FrameNormal,
        FramePressed,
        FrameFocused,
        FrameDisabled
    };
    // The frame drawn for the current state: pressed, then focused, then
    // disabled, then normal.
    Frame CurrentFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildImageList();

    QString m_strBitmap;
    QPixmap m_aFrames[4];
};

// The program's print preview: the pages the print helper prints,
// with its own bar (print, zoom in and out, previous and next page, one or two
// pages, close; the scale mode radios, the user scale and its "<- Changer"
// button, landscape). Zoom states 0 (whole page, or two pages side by side,
// fitted), 3 (150 %), 4 (250 %) and 5 (400 %). The mode, the user scale and
// the orientation it changes outlive it. User-interface thread only.
class CSpecialPrintPreview : public QWidget
{
    Q_OBJECT

public:
    // Control ids of the preview bar, also the buttons' object names.
    enum BarControl : int
    {
        IdPrint = 58116,
        IdZoomIn = 58117,
        IdZoomOut = 58118,
        IdPrevPage = 58115,
        IdNextPage = 58114,
        IdNumPage = 58113,
        IdClose = 58112,
        IdScaleFitPage = 1197,
        IdScaleMap = 1021,
        IdScaleUser = 1217,
        IdChangeUserScale = 1218,
        IdLandscape = 1035,
    };

    // Builds the preview window for doc and its pages at once. parent is the
    // window the print command returns to.
    explicit CSpecialPrintPreview(CTessalyDoc& doc, QWidget* parent = nullptr);
    ~CSpecialPrintPreview() override;

    // Discards the pages and prepares the print again, which counts the pages anew.
    void RebuildPreview();

    int GetZoomState() const { return m_nZoomState; }
    int GetPagesShown() const { return m_nPages; }
    int GetMode() const { return m_nMode; }
    int GetPageCount() const;
    int GetCurrentPage() const;
    QPrintPreviewWidget* PreviewWidget() const { return m_pPreview; }
    QGraphicsView* PageView() const { return m_pPageView; }

    // The bar's handlers.
    void OnScaleFitPage();
    void OnScaleMap();
    void OnScaleUser();
    void OnChangeUserScale();
    void OnLandscape();
    void OnZoomIn();
    void OnZoomOut();
    void OnNextPage();
    void OnPrevPage();
    void OnNumPageChange();
    void OnPrint();

    // A left click on a page at viewport position pos: the next zoom state in
    // 0, 3, 4, 5, 0, around the clicked point.
    void ZoomAtPoint(const QPoint& pos);

signals:
    // The preview has ended (closed or handed over to printing).
    void previewClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildBar();
    void OnPaintRequested(QPrinter* printer);
    void ChangeMode(int mode);
    void SetZoomState(int state);
    void ApplyView();
    bool IsTwoPageLayout() const;
    // Two pages side by side: the current page and the next one, alone in
    // the window and fitted to it.
    void LayOutTwoPages();
    void OnPreviewChanged();
    void GoToPage(int page);
    // Applies the zoom state and the page display, keeping currentPage current.
    void ShowView(int currentPage);
    // After a rebuild: two pages stay when they were shown and the print
    // still has more than one page.
    void KeepTwoPagesIfPossible(bool bTwoBefore);
    void UpdateControls();
    void UpdateCursor(const QPoint& pos);
    void OnVerticalScrollAction(int action);
    void EndPreview();

    CTessalyDoc& m_doc;
    CTessalyPrintHelper m_printHelper;
    int m_nMode = 0;
    int m_nZoomState = 0;
    int m_nPages = 1;
    bool m_bEnded = false;
    bool m_bLayingOut = false;
    int m_nFirstShown = 1; // the left page while two are shown
    QPoint m_ptPress;
    bool m_bPressed = false;
    QCursor m_magnifier;

    QPrintPreviewWidget* m_pPreview = nullptr;
    QGraphicsView* m_pPageView = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pPrintButton = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pZoomInButton = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pZoomOutButton = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pPrevButton = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pNextButton = nullptr;
    CSpecialPrintPreviewMappedBitmapButton* m_pNumPageButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    QRadioButton* m_pFitPageRadio = nullptr;
    QRadioButton* m_pMapScaleRadio = nullptr;
    QRadioButton* m_pUserScaleRadio = nullptr;
    QPushButton* m_pChangeButton = nullptr;
    QCheckBox* m_pLandscapeCheck = nullptr;
};
