#include "print/SpecialPrintPreview.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "document/TessalyDoc.h"
#include "print/AskScaleForPrintDlg.h"
#include "print/PrintCommands.h"
#include "print/PrintSettings.h"
#include "scale/ScaleText.h"

// Resources of a static library must be registered by hand.
static void InitPrintResources()
{
    Q_INIT_RESOURCE(print);
}

namespace {

QString BitmapPath(int id)
{
    return QStringLiteral(":/print/images/bitmap%1.png").arg(id);
}

constexpr int kBitmapOnePage = 165; // shown while one page is displayed
constexpr int kBitmapTwoPages = 164;

double ZoomFactorOfState(int state)
{
    switch (state) {
    case 3:
        return 1.5;
    case 4:
        return 2.5;
    case 5:
        return 4.0;
    default:
        return 0.0;
    }
}

QRgb MapColour(QRgb pixel, const QPalette& palette)
{
    switch (pixel & 0xffffff) {
    case 0x000000:
        return palette.color(QPalette::ButtonText).rgb();
    case 0x808080:
        return palette.color(QPalette::Dark).rgb();
    case 0xc0c0c0:
        return palette.color(QPalette::Button).rgb();
    case 0xffffff:
        return palette.color(QPalette::Light).rgb();
    default:
        return pixel;
    }
}

// The two scale radios would both read "1:25000" with the scale alone.
QString MapScaleRadioText(ScaleRatio scale)
{
    return QStringLiteral("De la carte (%1)").arg(FormatScale(scale.numerator, scale.denominator));
}

QString UserScaleRadioText(ScaleRatio scale)
{
    return QStringLiteral("Personnalisée (%1)")
        .arg(FormatScale(scale.numerator, scale.denominator));
}

} // namespace

// ---- CSpecialPrintPreviewMappedBitmapButton ----

CSpecialPrintPreviewMappedBitmapButton::CSpecialPrintPreviewMappedBitmapButton(
    const QString& bitmap, QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    SetBitmap(bitmap);
}

void CSpecialPrintPreviewMappedBitmapButton::SetBitmap(const QString& bitmap)
{
    m_strBitmap = bitmap;
    BuildImageList();
    updateGeometry();
    update();
}

void CSpecialPrintPreviewMappedBitmapButton::BuildImageList()
{
    QImage image(m_strBitmap);
    if (image.isNull()) {
        for (QPixmap& frame : m_aFrames) {
            frame = QPixmap();
        }
        return;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const QPalette& pal = palette();
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = MapColour(row[x], pal);
        }
    }
    const int frameWidth = image.width() / 4;
    for (int i = 0; i < 4; ++i) {
        m_aFrames[i] =
            QPixmap::fromImage(image.copy(i * frameWidth, 0, frameWidth, image.height()));
    }
}

QSize CSpecialPrintPreviewMappedBitmapButton::sizeHint() const
{
    return m_aFrames[0].isNull() ? QSize(26, 24) : m_aFrames[0].size();
}

CSpecialPrintPreviewMappedBitmapButton::Frame
CSpecialPrintPreviewMappedBitmapButton::CurrentFrame() const
{
    if (isDown()) {
        return FramePressed;
    }
    if (hasFocus()) {
        return FrameFocused;
    }
    if (!isEnabled()) {
        return FrameDisabled;
    }
    return FrameNormal;
}

void CSpecialPrintPreviewMappedBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap& frame = m_aFrames[CurrentFrame()];
    if (!frame.isNull()) {
        painter.drawPixmap((width() - frame.width()) / 2, (height() - frame.height()) / 2, frame);
    }
}

void CSpecialPrintPreviewMappedBitmapButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        BuildImageList();
        update();
    }
    QAbstractButton::changeEvent(event);
}

// ---- CSpecialPrintPreview ----

CSpecialPrintPreview::CSpecialPrintPreview(CTessalyDoc& doc, QWidget* parent)
    : QWidget(parent, Qt::Window), m_doc(doc), m_printHelper(doc, parent)
{
    InitPrintResources();
    setWindowTitle(doc.GetTitle());
    m_nMode = GetPrintScaleMode();
    m_magnifier = QCursor(QPixmap(QStringLiteral(":/print/images/magnifier.png")), 12, 12);

    m_pPreview = new QPrintPreviewWidget(&DefaultPrinter(), this);
    m_pPageView = m_pPreview->findChild<QGraphicsView*>();
    connect(m_pPreview, &QPrintPreviewWidget::paintRequested, this,
            &CSpecialPrintPreview::OnPaintRequested);
    connect(m_pPreview, &QPrintPreviewWidget::previewChanged, this,
            &CSpecialPrintPreview::OnPreviewChanged);
    if (m_pPageView != nullptr) {
        m_pPageView->setDragMode(QGraphicsView::NoDrag);
        m_pPageView->viewport()->setMouseTracking(true);
        m_pPageView->viewport()->installEventFilter(this);
        connect(m_pPageView->verticalScrollBar(), &QScrollBar::actionTriggered, this,
                &CSpecialPrintPreview::OnVerticalScrollAction);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildBar());
    layout->addWidget(m_pPreview, 1);

    auto* next = new QShortcut(QKeySequence(Qt::Key_PageDown), this);
    connect(next, &QShortcut::activated, this, &CSpecialPrintPreview::OnNextPage);
    auto* previous = new QShortcut(QKeySequence(Qt::Key_PageUp), this);
    connect(previous, &QShortcut::activated, this, &CSpecialPrintPreview::OnPrevPage);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &CSpecialPrintPreview::close);

    m_pPreview->updatePreview();
    ApplyView();
    UpdateControls();
}

CSpecialPrintPreview::~CSpecialPrintPreview()
{
    EndPreview();
}

QWidget* CSpecialPrintPreview::BuildBar()
{
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("154"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 4, 6, 4);

    auto makeButton = [&](int id, int bitmap, const QString& tip,
                          void (CSpecialPrintPreview::*slot)()) {
        auto* button = new CSpecialPrintPreviewMappedBitmapButton(BitmapPath(bitmap), bar);
        button->setObjectName(QString::number(id));
        button->setToolTip(tip);
        connect(button, &QAbstractButton::clicked, this, slot);
        row->addWidget(button);
        return button;
    };
    m_pPrintButton =
        makeButton(IdPrint, 155, QStringLiteral("Imprimer"), &CSpecialPrintPreview::OnPrint);
    m_pZoomInButton =
        makeButton(IdZoomIn, 156, QStringLiteral("Zoom avant"), &CSpecialPrintPreview::OnZoomIn);
    m_pZoomOutButton = makeButton(IdZoomOut, 157, QStringLiteral("Zoom arrière"),
                                  &CSpecialPrintPreview::OnZoomOut);
    m_pPrevButton = makeButton(IdPrevPage, 162, QStringLiteral("Page précédente"),
                               &CSpecialPrintPreview::OnPrevPage);
    m_pNextButton = makeButton(IdNextPage, 163, QStringLiteral("Page suivante"),
                               &CSpecialPrintPreview::OnNextPage);
    m_pNumPageButton = makeButton(IdNumPage, kBitmapOnePage, QStringLiteral("Une ou deux pages"),
                                  &CSpecialPrintPreview::OnNumPageChange);

    m_pCloseButton = new QPushButton(QStringLiteral("&Fermer"), bar);
    m_pCloseButton->setObjectName(QString::number(IdClose));
    connect(m_pCloseButton, &QPushButton::clicked, this, &CSpecialPrintPreview::close);
    row->addWidget(m_pCloseButton);

    auto* separator = new QFrame(bar);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Sunken);
    row->addWidget(separator);

    row->addWidget(new QLabel(QStringLiteral("Echelle  : "), bar));
    const ScaleRatio mapScale = m_doc.GetScale();
    const ScaleRatio userScale = GetUserScale(mapScale);
    m_pFitPageRadio = new QRadioButton(QStringLiteral("Ajuster à la page"), bar);
    m_pFitPageRadio->setObjectName(QString::number(IdScaleFitPage));
    m_pMapScaleRadio = new QRadioButton(MapScaleRadioText(mapScale), bar);
    m_pMapScaleRadio->setObjectName(QString::number(IdScaleMap));
    m_pUserScaleRadio = new QRadioButton(UserScaleRadioText(userScale), bar);
    m_pUserScaleRadio->setObjectName(QString::number(IdScaleUser));
    m_pFitPageRadio->setChecked(m_nMode == PrintFitToPage);
    m_pMapScaleRadio->setChecked(m_nMode == PrintAtMapScale);
    m_pUserScaleRadio->setChecked(m_nMode == PrintAtUserScale);
    connect(m_pFitPageRadio, &QRadioButton::clicked, this, &CSpecialPrintPreview::OnScaleFitPage);
    connect(m_pMapScaleRadio, &QRadioButton::clicked, this, &CSpecialPrintPreview::OnScaleMap);
    connect(m_pUserScaleRadio, &QRadioButton::clicked, this, &CSpecialPrintPreview::OnScaleUser);
    row->addWidget(m_pFitPageRadio);
    row->addWidget(m_pMapScaleRadio);
    row->addWidget(m_pUserScaleRadio);

    m_pChangeButton = new QPushButton(QStringLiteral("<- Changer"), bar);
    m_pChangeButton->setObjectName(QString::number(IdChangeUserScale));
    connect(m_pChangeButton, &QPushButton::clicked, this, &CSpecialPrintPreview::OnChangeUserScale);
    row->addWidget(m_pChangeButton);

    m_pLandscapeCheck = new QCheckBox(QStringLiteral("Paysage"), bar);
    m_pLandscapeCheck->setObjectName(QString::number(IdLandscape));
    m_pLandscapeCheck->setChecked(GetDefaultPrinterOrientation() == 2);
    connect(m_pLandscapeCheck, &QCheckBox::clicked, this, &CSpecialPrintPreview::OnLandscape);
    row->addWidget(m_pLandscapeCheck);
    row->addStretch(1);
    return bar;
}

void CSpecialPrintPreview::OnPaintRequested(QPrinter* printer)
{
    m_printHelper.PrintJob(*printer, true);
}

int CSpecialPrintPreview::GetPageCount() const
{
    return m_pPreview->pageCount();
}

int CSpecialPrintPreview::GetCurrentPage() const
{
    // With two pages side by side the first of them; the widget's own idea
    // of the current page follows what it lays out itself.
    return IsTwoPageLayout() ? m_nFirstShown : m_pPreview->currentPage();
}

void CSpecialPrintPreview::RebuildPreview()
{
    m_pPreview->updatePreview();
    UpdateControls();
}

void CSpecialPrintPreview::ChangeMode(int mode)
{
    if (mode == m_nMode) {
        return;
    }
    const bool bTwoBefore = m_nPages == 2;
    SetPrintScaleMode(mode);
    m_nMode = mode;
    RebuildPreview();
    KeepTwoPagesIfPossible(mode != PrintFitToPage && bTwoBefore);
}

void CSpecialPrintPreview::OnScaleFitPage()
{
    ChangeMode(PrintFitToPage);
}

void CSpecialPrintPreview::OnScaleMap()
{
    ChangeMode(PrintAtMapScale);
}

void CSpecialPrintPreview::OnScaleUser()
{
    ChangeMode(PrintAtUserScale);
}

void CSpecialPrintPreview::OnChangeUserScale()
{
    CAskScaleForPrintDlg dlg(m_doc, this);
    if (dlg.DoModal() != QDialog::Accepted) {
        return;
    }
    const ScaleRatio chosen = ReduceRatio(dlg.GetScaleNum(), dlg.GetScaleDen());
    const ScaleRatio current = GetUserScale(m_doc.GetScale());
    const bool bChanged = RatioValue(chosen) != RatioValue(current);
    if (bChanged) {
        SetStoredUserScale(chosen.numerator, chosen.denominator);
        m_pUserScaleRadio->setText(UserScaleRadioText(chosen));
    }
    // The scale just chosen is the one to print at.
    m_pUserScaleRadio->setChecked(true);
    if (m_nMode != PrintAtUserScale) {
        ChangeMode(PrintAtUserScale);
    } else if (bChanged) {
        const bool bTwoBefore = m_nPages == 2;
        RebuildPreview();
        KeepTwoPagesIfPossible(bTwoBefore);
    }
}

void CSpecialPrintPreview::OnLandscape()
{
    const bool bTwoBefore = m_nPages == 2;
    SetDefaultPrinterOrientation(m_pLandscapeCheck->isChecked() ? 2 : 1);
    RebuildPreview();
    KeepTwoPagesIfPossible(bTwoBefore);
}

void CSpecialPrintPreview::KeepTwoPagesIfPossible(bool bTwoBefore)
{
    const int current = GetCurrentPage();
    m_nPages = bTwoBefore && GetPageCount() > 1 ? 2 : 1;
    ShowView(current);
}

void CSpecialPrintPreview::SetZoomState(int state)
{
    int current = GetCurrentPage();
    m_nZoomState = state;
    // Back to two whole pages from the last page: show it with the one
    // before, rather than alone.
    if (state == 0 && m_nPages == 2 && GetPageCount() >= 2) {
        current = std::min(current, GetPageCount() - 1);
    }
    ShowView(current);
}

void CSpecialPrintPreview::ShowView(int currentPage)
{
    ApplyView();
    GoToPage(currentPage);
}

void CSpecialPrintPreview::ApplyView()
{
    // The widget shows one page at a time, stacked; two pages side by side
    // are laid out here (its own facing pages start with the first page alone).
    if (m_pPageView != nullptr) {
        for (QGraphicsItem* page : m_pPageView->scene()->items()) {
            page->setVisible(true);
        }
        m_pPageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_pPageView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    m_pPreview->setViewMode(QPrintPreviewWidget::SinglePageView);
    if (m_nZoomState == 0) {
        m_pPreview->fitInView();
        LayOutTwoPages();
    } else {
        m_pPreview->setZoomFactor(ZoomFactorOfState(m_nZoomState));
    }
    m_pNumPageButton->SetBitmap(BitmapPath(m_nPages == 2 ? kBitmapTwoPages : kBitmapOnePage));
}

bool CSpecialPrintPreview::IsTwoPageLayout() const
{
    return m_nZoomState == 0 && m_nPages == 2 && m_pPageView != nullptr;
}

void CSpecialPrintPreview::LayOutTwoPages()
{
    if (!IsTwoPageLayout() || m_bLayingOut) {
        return;
    }
    m_bLayingOut = true;
    QGraphicsScene* scene = m_pPageView->scene();
    // The pages were added in order, so their stacking order is the page order.
    const QList<QGraphicsItem*> pages = scene->items(Qt::AscendingOrder);
    if (!pages.isEmpty()) {
        // Only the current page and the next one are shown, side by side; the
        // last page of the print is shown alone.
        const qsizetype first = std::clamp<qsizetype>(m_nFirstShown - 1, 0, pages.size() - 1);
        const double pageWidth = pages.first()->boundingRect().width();
        QRectF shown;
        for (qsizetype i = 0; i < pages.size(); ++i) {
            const bool bShown = i == first || i == first + 1;
            pages[i]->setVisible(bShown);
            if (bShown) {
                pages[i]->setPos(static_cast<double>(i - first) * pageWidth, 0);
                shown |= pages[i]->sceneBoundingRect();
            }
        }
        // Room around the pair lets the view centre it whatever its shape;
        // there is nothing to scroll to: the wheel and the keys turn pages.
        m_pPageView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_pPageView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scene->setSceneRect(shown.adjusted(-pageWidth, -pageWidth, pageWidth, pageWidth));
        m_pPageView->fitInView(shown, Qt::KeepAspectRatio);
        m_pPageView->centerOn(shown.center());
    }
    m_bLayingOut = false;
}

void CSpecialPrintPreview::OnPreviewChanged()
{
    // The widget lays its pages out again after each rebuild and resize.
    LayOutTwoPages();
    UpdateControls();
}

void CSpecialPrintPreview::GoToPage(int page)
{
    const int count = GetPageCount();
    if (count < 1) {
        return;
    }
    page = std::clamp(page, 1, count);
    if (IsTwoPageLayout()) {
        m_nFirstShown = page;
        LayOutTwoPages();
    } else {
        m_pPreview->setCurrentPage(page);
    }
    UpdateControls();
}

void CSpecialPrintPreview::OnZoomIn()
{
    if (m_nZoomState == 5) {
        return;
    }
    SetZoomState(m_nZoomState == 0 ? 3 : m_nZoomState + 1);
}

void CSpecialPrintPreview::OnZoomOut()
{
    if (m_nZoomState == 0) {
        return;
    }
    SetZoomState(m_nZoomState == 3 ? 0 : m_nZoomState - 1);
}

void CSpecialPrintPreview::ZoomAtPoint(const QPoint& pos)
{
    if (m_pPageView == nullptr) {
        return;
    }
    const QPointF scenePoint = m_pPageView->mapToScene(pos);
    const int next = m_nZoomState == 0 ? 3 : (m_nZoomState == 5 ? 0 : m_nZoomState + 1);
    SetZoomState(next);
    if (next != 0) {
        // Keep the clicked point of the page under the mouse.
        const QPoint moved = m_pPageView->mapFromScene(scenePoint) - pos;
        QScrollBar* h = m_pPageView->horizontalScrollBar();
        QScrollBar* v = m_pPageView->verticalScrollBar();
        h->setValue(h->value() + moved.x());
        v->setValue(v->value() + moved.y());
    }
    UpdateCursor(pos);
}

void CSpecialPrintPreview::OnNextPage()
{
    GoToPage(GetCurrentPage() + 1);
}

void CSpecialPrintPreview::OnPrevPage()
{
    GoToPage(GetCurrentPage() - 1);
}

void CSpecialPrintPreview::OnNumPageChange()
{
    if (m_nZoomState != 0 || GetPageCount() < 2) {
        return;
    }
    const int current = GetCurrentPage();
    m_nPages = m_nPages == 2 ? 1 : 2;
    ShowView(current);
}

void CSpecialPrintPreview::OnPrint()
{
    CTessalyDoc& doc = m_doc;
    const QPointer<QWidget> returnTo = parentWidget();
    close();
    // Printing starts once the preview has gone, as a fresh command.
    QTimer::singleShot(0, qApp, [&doc, returnTo]() { OnFilePrint(doc, returnTo.data()); });
}

void CSpecialPrintPreview::UpdateControls()
{
    const int count = GetPageCount();
    const int current = GetCurrentPage();
    m_pZoomInButton->setEnabled(m_nZoomState != 5);
    m_pZoomOutButton->setEnabled(m_nZoomState != 0);
    m_pPrevButton->setEnabled(current > 1);
    m_pNextButton->setEnabled(current < count);
    m_pNumPageButton->setEnabled(m_nZoomState == 0 && count >= 2);
}

void CSpecialPrintPreview::OnVerticalScrollAction(int action)
{
    if (m_nZoomState != 0) {
        return;
    }
    // In the whole-page view the scroll bar moves through the pages: a line
    // is one page (the widget's own step), a page step a tenth of the print.
    const int first = 1;
    const int last = GetPageCount();
    int target = 0;
    switch (action) {
    case QAbstractSlider::SliderPageStepAdd:
        target = GetCurrentPage() + std::max(1, (last - first + 9) / 10);
        break;
    case QAbstractSlider::SliderPageStepSub:
        target = GetCurrentPage() - std::max(1, (last - first + 9) / 10);
        break;
    case QAbstractSlider::SliderToMinimum:
        target = first;
        break;
    case QAbstractSlider::SliderToMaximum:
        target = last;
        break;
    default:
        return;
    }
    GoToPage(target);
}

void CSpecialPrintPreview::UpdateCursor(const QPoint& pos)
{
    if (m_pPageView == nullptr) {
        return;
    }
    const bool bOverPage = m_pPageView->itemAt(pos) != nullptr;
    if (bOverPage && m_nZoomState < 5) {
        m_pPageView->viewport()->setCursor(m_magnifier);
    } else {
        m_pPageView->viewport()->setCursor(Qt::ArrowCursor);
    }
}

bool CSpecialPrintPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (m_pPageView != nullptr && watched == m_pPageView->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                m_ptPress = mouse->position().toPoint();
                m_bPressed = true;
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_bPressed) {
                m_bPressed = false;
                const QPoint pos = mouse->position().toPoint();
                if ((pos - m_ptPress).manhattanLength() <= QApplication::startDragDistance() &&
                    m_pPageView->itemAt(pos) != nullptr) {
                    ZoomAtPoint(pos);
                }
                return true;
            }
            break;
        }
        case QEvent::MouseMove:
            UpdateCursor(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Wheel:
            if (IsTwoPageLayout()) {
                const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
                if (delta < 0) {
                    OnNextPage();
                } else if (delta > 0) {
                    OnPrevPage();
                }
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CSpecialPrintPreview::closeEvent(QCloseEvent* event)
{
    EndPreview();
    QWidget::closeEvent(event);
}

void CSpecialPrintPreview::EndPreview()
{
    if (m_bEnded) {
        return;
    }
    m_bEnded = true;
    m_printHelper.EndPrinting();
    WritePrintPreviewView(0);
    emit previewClosed();
}
