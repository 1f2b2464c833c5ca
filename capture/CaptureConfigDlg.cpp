#include "capture/CaptureConfigDlg.h"

#include <algorithm>

#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimerEvent>

#include "capture/ImageStatic2.h"
#include "document/UserPrompts.h"
#include "raster/MapRaster.h"

namespace {

constexpr int kHelpFirstPreview = 2;
constexpr int kHelpSelection = 3;
// The program leaves the screen this long before the whole screen is read,
// so the windows it uncovers have repainted.
constexpr int kHideBeforeGrabMs = 300;
// A target lower than this cannot be used (a window rolled up to its title).
constexpr int kMinimumTargetHeight = 50;
// The smallest selection kept, in both directions.
constexpr int kMinimumSelection = 5;
const QSize kThumbnailSize(320, 240);

WindowHandle EntryHandle(const QComboBox* list, int index)
{
    return list->itemData(index).value<WindowHandle>();
}

// The selection cursor: a cross-hair with its hot spot at the centre (7, 10)
// and a small dotted rectangle below right of it.
QCursor SelectionCursor()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QPoint hot(7, 10);
    for (int pass = 0; pass < 2; ++pass) {
        // A white halo first so the cursor shows on dark maps too.
        p.setPen(QPen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 3 : 1));
        p.drawLine(hot.x(), hot.y() - 7, hot.x(), hot.y() - 2);
        p.drawLine(hot.x(), hot.y() + 2, hot.x(), hot.y() + 7);
        p.drawLine(hot.x() - 7, hot.y(), hot.x() - 2, hot.y());
        p.drawLine(hot.x() + 2, hot.y(), hot.x() + 7, hot.y());
    }
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(12, 15, 11, 8);
    return QCursor(pixmap, hot.x(), hot.y());
}

} // namespace

CCaptureConfigDlg::CCaptureConfigDlg(WindowSystem& windows, QWidget* parent)
    : QDialog(parent), m_windows(windows), m_thumbnailGrabber(windows)
{
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(QStringLiteral("Configuration de la capture : Selection de la fenetre"));
    setFocusPolicy(Qt::StrongFocus);

    m_pChooseText = new QLabel(QStringLiteral("Sélectionnez la fenêtre à capturer :"), this);
    m_pChooseText->setObjectName(QStringLiteral("static1003"));
    m_pWindowList = new QComboBox(this);
    m_pWindowList->setObjectName(QStringLiteral("combo1000"));
    m_pWindowList->setMinimumContentsLength(40);
    m_pWindowList->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_pPreviewText = new QLabel(QStringLiteral("Capture de la fenêtre :"), this);
    m_pPreviewText->setObjectName(QStringLiteral("static1004"));
    m_pThumbnail = new QLabel(this);
    m_pThumbnail->setObjectName(QStringLiteral("static1001"));
    m_pThumbnail->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pThumbnail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pThumbnail->setFixedSize(kThumbnailSize);
    m_pOk = new QPushButton(QStringLiteral("Ok"), this);
    m_pOk->setObjectName(QStringLiteral("button1002"));
    m_pOk->setDefault(true);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pChooseText, 0, 0, 1, 2);
    layout->addWidget(m_pWindowList, 1, 0, 1, 2);
    layout->addWidget(m_pPreviewText, 2, 0, 1, 2);
    layout->addWidget(m_pThumbnail, 3, 0, 1, 2, Qt::AlignHCenter);
    layout->addWidget(m_pOk, 4, 1, Qt::AlignRight);

    // Outside the layout: in the second phase it covers the whole client
    // area. The mouse goes through it to the dialog, which draws the area.
    m_pSelection = new CImageStatic2(this);
    m_pSelection->setObjectName(QStringLiteral("static1005"));
    m_pSelection->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pSelection->hide();

    connect(m_pOk, &QPushButton::clicked, this, &CCaptureConfigDlg::OnOk);
    // Only the user's choices: the dialog's own changes of the selection
    // redraw the thumbnail themselves.
    connect(m_pWindowList, &QComboBox::activated, this, &CCaptureConfigDlg::UpdatePreview);

    FillWindowList();
    m_firstPreviewTimer.start(kFirstPreviewMs, this);
}

CCaptureConfigDlg::~CCaptureConfigDlg() = default;

int CCaptureConfigDlg::exec()
{
    // QDialog::exec ends when the dialog is hidden; this one hides itself
    // while it reads the screen, so it runs its own loop until it is done.
    setWindowModality(Qt::ApplicationModal);
    setResult(Rejected);
    QEventLoop loop;
    const QMetaObject::Connection finished =
        connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    disconnect(finished);
    return result();
}

void CCaptureConfigDlg::FillWindowList()
{
    m_pWindowList->clear();
    m_windowList = EnumerateCaptureWindows(m_windows, winId());
    m_pWindowList->addItem(QStringLiteral("Ecran visible"), QVariant::fromValue(WindowHandle(0)));
    for (const WindowStruct& window : m_windowList) {
        m_pWindowList->addItem(window.title, QVariant::fromValue(window.hWnd));
    }
    int selected = 0;
    for (int i = 0; i < m_pWindowList->count(); ++i) {
        if (m_pWindowList->itemText(i).contains(QStringLiteral("Géoportail"))) {
            selected = i;
            break;
        }
    }
    m_pWindowList->setCurrentIndex(selected);
}

bool CCaptureConfigDlg::IsListed(WindowHandle window) const
{
    for (int i = 0; i < m_pWindowList->count(); ++i) {
        if (EntryHandle(m_pWindowList, i) == window) {
            return true;
        }
    }
    return false;
}

void CCaptureConfigDlg::RefreshWindowList()
{
    // Only appends: entries never move under the user's eyes, and a window
    // closed meanwhile is caught when it is chosen or confirmed.
    m_windowList = EnumerateCaptureWindows(m_windows, winId());
    for (const WindowStruct& window : m_windowList) {
        if (!IsListed(window.hWnd)) {
            m_pWindowList->addItem(window.title, QVariant::fromValue(window.hWnd));
        }
    }
}

void CCaptureConfigDlg::DropSelectedEntry()
{
    m_pWindowList->removeItem(m_pWindowList->currentIndex());
    m_pWindowList->setCurrentIndex(0);
}

void CCaptureConfigDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_firstPreviewTimer.timerId()) {
        m_firstPreviewTimer.stop();
        UpdatePreview();
        Prompts().ShowHelpMessage(kHelpFirstPreview);
        // Not when the user has already left the first phase meanwhile.
        if (!m_bSelecting && isVisible()) {
            m_refreshTimer.start(kRefreshMs, this);
        }
    } else if (event->timerId() == m_refreshTimer.timerId()) {
        RefreshWindowList();
    } else {
        QDialog::timerEvent(event);
    }
}

void CCaptureConfigDlg::UpdatePreview()
{
    for (;;) {
        const int index = m_pWindowList->currentIndex();
        if (index < 0) {
            return;
        }
        const WindowHandle window = EntryHandle(m_pWindowList, index);
        QRect source = m_windows.ScreenRect();
        if (window != 0) {
            const std::optional<WindowInfo> info = m_windows.QueryWindow(window);
            if (!info || !info->visible) {
                if (const QString problem = m_windows.WindowProblem(window); !problem.isEmpty()) {
                    Prompts().Error(problem);
                }
                DropSelectedEntry();
                continue;
            }
            source = info->rect;
        }

        const QSize control = m_pThumbnail->contentsRect().size();
        const double sx = source.width() != 0 ? double(control.width()) / source.width() : 1.0;
        const double sy = source.height() != 0 ? double(control.height()) / source.height() : 1.0;
        const double scale = std::min({sx, sy, 1.0});

        // A failed grab (a minimised window) shows an empty thumbnail rather
        // than the previous window's.
        m_pThumbnail->clear();
        if (window != 0) {
            m_thumbnailGrabber.CaptureWindow(window, nullptr, false);
        } else {
            m_thumbnailGrabber.CaptureScreen(nullptr, false);
        }
        m_thumbnailGrabber.DrawPreview(m_pThumbnail, scale);
        return;
    }
}

void CCaptureConfigDlg::ShowChoiceControls(bool shown)
{
    for (QWidget* control :
         {static_cast<QWidget*>(m_pChooseText), static_cast<QWidget*>(m_pPreviewText),
          static_cast<QWidget*>(m_pThumbnail), static_cast<QWidget*>(m_pOk),
          static_cast<QWidget*>(m_pWindowList)}) {
        control->setVisible(shown);
    }
}

void CCaptureConfigDlg::OnOk()
{
    if (m_bSelecting) {
        done(Accepted);
        return;
    }

    const int index = m_pWindowList->currentIndex();
    if (index < 0) {
        return;
    }
    const WindowHandle window = EntryHandle(m_pWindowList, index);
    QRect target = m_windows.ScreenRect();
    if (window != 0) {
        const std::optional<WindowInfo> info = m_windows.QueryWindow(window);
        if (!info || !info->visible) {
            const QString problem = m_windows.WindowProblem(window);
            Prompts().Error(
                !problem.isEmpty()
                    ? problem
                    : QStringLiteral("La fenêtre sélectionnée n'existe plus ou n'est "
                                     "plus visible !\nMerci de faire un nouveau choix"));
            DropSelectedEntry();
            UpdatePreview();
            return;
        }
        target = info->rect;
    }

    m_firstPreviewTimer.stop();
    m_refreshTimer.stop();
    ShowChoiceControls(false);

    unsigned char* grab = nullptr;
    if (window == 0) {
        QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
        const bool hideMain = mainWindow && mainWindow->isVisible() && !mainWindow->isMinimized();
        hide();
        if (hideMain) {
            mainWindow->hide();
        }
        m_windows.WaitForInput(kHideBeforeGrabMs);
        m_thumbnailGrabber.CaptureScreen(&grab, true);
        if (hideMain) {
            mainWindow->show();
        }
        show();
    } else {
        m_thumbnailGrabber.CaptureWindow(window, &grab, true);
    }
    const RasterPtr image(grab);

    // A minimised window lies wholly at negative coordinates.
    const int right = target.x() + target.width();
    const int bottom = target.y() + target.height();
    const bool onScreen = target.x() >= 0 || target.y() >= 0 || right >= 0 || bottom >= 0;
    if (image && onScreen && target.height() >= kMinimumTargetHeight) {
        const QByteArray bytes(reinterpret_cast<const char*>(image.get()),
                               qsizetype(RasterFileSize(image.get())));
        StartSelection(window, target, bytes);
        return;
    }
    ShowChoiceControls(true);
    Prompts().Error(QStringLiteral(
        "Une erreur est survenue lors de la capture de l'image ; Avez vous réduit la fenêtre ?"));
}

void CCaptureConfigDlg::StartSelection(WindowHandle target, const QRect& rect,
                                       const QByteArray& image)
{
    m_pSelection->LoadImageBytes(image);

    // The client area covers the target exactly, so a point of the dialog is
    // the same pixel of the frozen image.
    layout()->setEnabled(false);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(rect);
    raise();
    activateWindow();
    setFocus();

    m_pSelection->SetBackgroundColor(palette().color(QPalette::Button), false, true);
    m_pSelection->setGeometry(0, 0, rect.width(), rect.height());
    m_pSelection->show();

    m_bSelecting = true;
    m_bSelectionValid = false;
    m_rcTarget = DocRect{rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
    m_rcSelection = m_rcTarget;
    m_hTarget = target;
    setCursor(SelectionCursor());

    Prompts().ShowHelpMessage(kHelpSelection);
}

void CCaptureConfigDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button in both phases, even while it is
    // hidden in the second one.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnOk();
        return;
    }
    QDialog::keyPressEvent(event);
}

DocRect CCaptureConfigDlg::DragRect(const QPoint& current) const
{
    DocRect r;
    r.left = std::max(0, std::min(m_ptAnchor.x(), current.x()));
    r.top = std::max(0, std::min(m_ptAnchor.y(), current.y()));
    r.right = std::min(width(), std::max(m_ptAnchor.x(), current.x()));
    r.bottom = std::min(height(), std::max(m_ptAnchor.y(), current.y()));
    return r;
}

void CCaptureConfigDlg::mousePressEvent(QMouseEvent* event)
{
    if (!m_bSelecting || event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    m_bDragging = true;
    m_ptAnchor = event->position().toPoint();
    m_pSelection->SetSelection(m_ptAnchor.x(), m_ptAnchor.y(), m_ptAnchor.x(), m_ptAnchor.y(),
                               false);
    m_pSelection->SetSelectionDone(false);
    m_bSelectionValid = false;
}

void CCaptureConfigDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging) {
        QDialog::mouseMoveEvent(event);
        return;
    }
    const DocRect r = DragRect(event->position().toPoint());
    const bool valid = r.Width() >= kMinimumSelection && r.Height() >= kMinimumSelection;
    m_rcSelection = r;
    m_pSelection->SetSelection(r.left, r.top, r.right, r.bottom, valid);
    m_bSelectionValid = valid;
}

void CCaptureConfigDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bDragging || event->button() != Qt::LeftButton) {
        QDialog::mouseReleaseEvent(event);
        return;
    }
    m_bDragging = false;
    if (m_bSelectionValid) {
        m_pSelection->SetSelectionDone(true);
    }
    // Captures of even width and height; the outline keeps what was drawn.
    if (m_rcSelection.Width() % 2 != 0) {
        --m_rcSelection.right;
    }
    if (m_rcSelection.Height() % 2 != 0) {
        --m_rcSelection.bottom;
    }
}

void CCaptureConfigDlg::GetCaptureTarget(WindowHandle* target, DocRect* area) const
{
    if (target) {
        *target = m_hTarget;
    }
    if (!area) {
        return;
    }
    if (m_bSelectionValid) {
        *area = m_rcSelection;
        return;
    }
    const QRect screen = m_windows.ScreenRect();
    DocRect r = m_rcTarget;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, screen.x() + screen.width());
    r.bottom = std::min(r.bottom, screen.y() + screen.height());
    *area = DocRect{0, 0, r.Width(), r.Height()};
}
