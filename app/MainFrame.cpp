#include "MainFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>

#include "CommandTable.h"
#include "ToolbarIcon.h"
#include "WindowState.h"
#include "capture/CaptureListDlg.h"
#include "document/DocMessages.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "print/PrintCommands.h"
#include "print/PrintKitCommands.h"
#include "raster/ReducedLevels.h"
#include "resources/Resources.h"
#include "scale/GeoreferenceCommands.h"
#include "scale/ScaleCommands.h"
#include "view/DuriruvuveStatusBar.h"
#include "view/TessalyView.h"

namespace {

const QString kBarSummary = QStringLiteral("MainFrameBarState-Summary");
const QString kBarSection = QStringLiteral("MainFrameBarState-Bar%1");
constexpr int kBarLayoutVersion = 1;
constexpr int kRecentFileCount = 4;

QRect WorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return QRect(0, 0, 1024, 768);
    }
    const QRect available = screen->availableGeometry();
    return available.isValid() ? available : screen->geometry();
}

} // namespace

CMainFrame::CMainFrame(CTessalyDoc& doc, QWidget* parent) : QMainWindow(parent), m_doc(doc)
{
    setObjectName(QStringLiteral("MainFrame"));
    setWindowIcon(QIcon(QStringLiteral(":/icon/tessaly-256.png")));
    setAcceptDrops(true);

    m_pView = new CTessalyView(m_doc, this);
    setCentralWidget(m_pView);
    setFocusProxy(m_pView);

    m_pStatusBar = new CDuriruvuveStatusBar(this);
    m_pStatusBar->setObjectName(QStringLiteral("StatusBar59393"));
    setStatusBar(m_pStatusBar);
    m_pStatusBar->SetDocument(&m_doc);

    CreateActions();
    CreateToolBar();
    CreateMenus();
    RegisterFrameCommands();
    SetRecentFiles({});

    m_doc.SetMainFrame(this);

    // The framework's default placement: the window opens maximised, and
    // this is where it goes when the user restores it.
    const QRect work = WorkArea();
    QRect normal(0, 0, work.width() * 3 / 4, work.height() * 3 / 4);
    normal.moveCenter(work.center());
    setGeometry(normal);

    m_pIdle = new IdleUpdater([this] { IdleUpdatePass(); }, this);
    connect(&m_doc, &CDocument::titleChanged, m_pIdle, &IdleUpdater::Request);
    connect(&m_doc, &CDocument::modifiedChanged, m_pIdle, &IdleUpdater::Request);
    IdleUpdatePass();
}

CMainFrame::~CMainFrame() = default;

QAction* CMainFrame::Action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateActions()
{
    for (const CommandInfo& info : AllCommands()) {
        auto* action = new QAction(CommandText(info), this);
        action->setData(info.nId);
        action->setStatusTip(CommandStatusTip(info));
        action->setToolTip(CommandToolTip(info));
        action->setShortcuts(CommandKeys(info));
        action->setCheckable(info.bCheckable);
        if (info.pszImage != nullptr) {
            action->setIcon(ToolbarIcon(ToolbarImagePath(info.pszImage)));
        }
        const int id = info.nId;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        // Accelerators work whether or not their command is in a menu.
        addAction(action);
        m_actions[id] = action;
    }
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new QToolBar(QStringLiteral("Standard"), this);
    m_pToolBar->setObjectName(QStringLiteral("ToolBar59392"));
    m_pToolBar->setIconSize(QSize(16, 15));
    m_pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (int id : ToolbarLayout()) {
        if (id == 0) {
            m_pToolBar->addSeparator();
        } else {
            m_pToolBar->addAction(Action(id));
        }
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::CreateMenus()
{
    const auto fill = [this](QMenu* menu, std::initializer_list<int> ids) {
        for (int id : ids) {
            if (id == 0) {
                menu->addSeparator();
            } else {
                menu->addAction(Action(id));
            }
        }
    };

    m_pFileMenu = menuBar()->addMenu(QStringLiteral("&Fichier"));
    fill(m_pFileMenu, {ID_FILE_NEW,
                       ID_FILE_OPEN,
                       ID_FILE_SAVE,
                       ID_FILE_SAVE_AS,
                       0,
                       ID_FILE_SAVE_PNG,
                       ID_FILE_SAVE_JPEG,
                       ID_FILE_SAVE_GEOTIFF,
                       0,
                       ID_FILE_PRINT,
                       ID_FILE_PRINT_PREVIEW,
                       ID_FILE_EXPORT_PRINT_KIT,
                       ID_FILE_PRINT_SETUP,
                       0,
                       ID_FILE_MRU_FILE1,
                       ID_FILE_MRU_FILE1 + 1,
                       ID_FILE_MRU_FILE1 + 2,
                       ID_FILE_MRU_FILE4,
                       0,
                       ID_APP_EXIT});
    fill(menuBar()->addMenu(QStringLiteral("&Edition")), {ID_EDIT_UNDO, ID_EDIT_REDO});
    fill(menuBar()->addMenu(QStringLiteral("&Outils")),
         {ID_TOOL_MOVE, ID_TOOL_ZOOM, ID_TOOL_CROP, ID_TOOL_ERASE, 0, ID_ZOOM_IN, ID_ZOOM_OUT});
    fill(menuBar()->addMenu(QStringLiteral("&Affichage")),
         {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, 0, ID_ZOOM_IN, ID_ZOOM_OUT, ID_VIEW_ZOOM_FIT,
          ID_VIEW_ZOOM_ACTUAL});
    fill(menuBar()->addMenu(QStringLiteral("&Carte")),
         {ID_TOOL_CALIBRATE, ID_MAP_SCALE_RESOLUTION, ID_MAP_GEOREFERENCE});
    fill(menuBar()->addMenu(QStringLiteral("Ca&pture")),
         {ID_CAPTURE_CONFIG, ID_CAPTURE, ID_CAPTURE_STOP, 0, ID_AUTO_MOVE, 0, ID_CAPTURE_LIST});
    fill(menuBar()->addMenu(QStringLiteral("&?")), {ID_HELP_START, ID_HELP_TOOLS, ID_HELP_PRINCIPLE,
                                                    ID_HELP_RESET_MESSAGES, 0, ID_APP_ABOUT});
}

CCaptureListDlg* CMainFrame::CaptureList() const
{
    return m_pCaptureList.data();
}

void CMainFrame::OnCaptureList()
{
    if (m_pCaptureList == nullptr) {
        m_pCaptureList = new CCaptureListDlg(
            m_doc, [view = m_pView](const QRect& rect) { view->SetOutlinedCapture(rect); }, this);
    }
    m_pCaptureList->show();
    m_pCaptureList->raise();
    m_pCaptureList->activateWindow();
}

void CMainFrame::RegisterFrameCommands()
{
    using Target = CommandRouter::Target;
    // The view and the document register their own commands; the map's
    // scale and resolution dialog, the print kit and georeferencing are the
    // document's.
    m_pView->RegisterCommands(m_router);
    m_doc.RegisterCommands(m_router);
    RegisterScaleCommands(m_router, m_doc, this);
    RegisterPrintKitCommands(m_router, m_doc, this);
    RegisterGeoreferenceCommands(m_router, m_doc, this);

    // What became of each capture, shown over the view.
    m_router.SetHandler(Target::Frame, ID_CAPTURE_LIST, [this] { OnCaptureList(); });

    // The frame's bar toggles.
    const auto toggle = [this](int id, QWidget* bar) {
        m_router.SetHandler(Target::Frame, id, [bar] { bar->setVisible(bar->isHidden()); });
        m_router.SetUpdateHandler(Target::Frame, id, [bar](CommandRouter::CommandState& state) {
            state.bChecked = !bar->isHidden();
            return true;
        });
    };
    toggle(ID_VIEW_TOOLBAR, m_pToolBar);
    toggle(ID_VIEW_STATUS_BAR, m_pStatusBar);

    // Recent files: the application opens them; an entry is enabled when it
    // holds a file.
    for (int i = 0; i < kRecentFileCount; ++i) {
        m_router.SetUpdateHandler(Target::Frame, ID_FILE_MRU_FILE1 + i,
                                  [this, i](CommandRouter::CommandState& state) {
                                      state.bEnabled = i < m_recentFiles.size();
                                      return true;
                                  });
    }
}

bool CMainFrame::ExecuteCommand(int id)
{
    const bool handled = m_router.Execute(id);
    if (m_pIdle != nullptr) {
        m_pIdle->Request();
    }
    return handled;
}

void CMainFrame::RunIdleUpdate()
{
    m_pIdle->RunNow();
}

void CMainFrame::IdleUpdatePass()
{
    for (const auto& [id, action] : m_actions) {
        const CommandRouter::CommandState state = m_router.QueryState(id);
        action->setEnabled(state.bEnabled);
        if (action->isCheckable()) {
            action->setChecked(state.bChecked);
        }
    }
    m_pStatusBar->UpdatePanes();
    const QString caption = Caption(m_doc.GetTitle(), m_doc.IsModified());
    if (windowTitle() != caption) {
        setWindowTitle(caption);
    }
}

QString CMainFrame::Caption(const QString& title, bool modified)
{
    // The mark of the desktop's editors: a star before the document's name.
    return QStringLiteral("%1%2 - Tessaly")
        .arg(modified ? QStringLiteral("*") : QString(),
             title.isEmpty() ? QStringLiteral("Sans nom") : title);
}

void CMainFrame::SetRecentFiles(const QStringList& files)
{
    m_recentFiles = files.mid(0, kRecentFileCount);
    const QFontMetrics metrics(font());
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = Action(ID_FILE_MRU_FILE1 + i);
        if (i < m_recentFiles.size()) {
            const QString shown =
                metrics.elidedText(QDir::toNativeSeparators(m_recentFiles[i]), Qt::ElideMiddle,
                                   50 * metrics.averageCharWidth());
            // A "&" in a file name is shown, not taken as a mnemonic.
            QString escaped = shown;
            escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(escaped));
            action->setVisible(true);
        } else {
            action->setText(i == 0 ? QStringLiteral("Fichier récent") : QString());
            action->setVisible(i == 0);
        }
    }
    if (m_pIdle != nullptr) {
        m_pIdle->Request();
    }
}

void CMainFrame::customEvent(QEvent* event)
{
    if (event->type() == DocMessageEvent::eventType()) {
        const auto* message = static_cast<DocMessageEvent*>(event);
        if (message->message() == WM_COMMAND_MESSAGE) {
            ExecuteCommand(static_cast<int>(message->wParam()));
        }
        return;
    }
    QMainWindow::customEvent(event);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data != nullptr && data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    event->ignore();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (data == nullptr) {
        return;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            activateWindow();
            emit fileDropped(url.toLocalFile());
            return;
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Asking first means a cancelled close leaves everything as it was,
    // level files included. The window stays while the map is being written.
    if (m_doc.IsSaving() || !m_doc.SaveModified()) {
        event->ignore();
        return;
    }
    // The worker ends before the level files are removed, so that a level
    // build still running cannot write them again.
    m_doc.OnCloseDocument();
    SaveWindowState();
    ClosePrintPreview();
    event->accept();
}

void CMainFrame::LoadBarState()
{
    QSettings settings = ProgramSettings();
    const int bars = settings.value(kBarSummary + QStringLiteral("/Bars"), 0).toInt();
    if (bars <= 0) {
        return;
    }
    const QByteArray layout = settings.value(kBarSummary + QStringLiteral("/Layout")).toByteArray();
    if (!layout.isEmpty()) {
        restoreState(layout, kBarLayoutVersion);
    }
    for (int i = 0; i < bars; ++i) {
        settings.beginGroup(kBarSection.arg(i));
        const int barId = settings.value(QStringLiteral("BarID"), 0).toInt();
        const bool visible = settings.value(QStringLiteral("Visible"), true).toBool();
        settings.endGroup();
        if (barId == ID_VIEW_TOOLBAR) {
            m_pToolBar->setVisible(visible);
        } else if (barId == ID_VIEW_STATUS_BAR) {
            m_pStatusBar->setVisible(visible);
        }
    }
}

void CMainFrame::SaveBarState()
{
    QSettings settings = ProgramSettings();
    const std::pair<int, QWidget*> bars[] = {{ID_VIEW_TOOLBAR, m_pToolBar},
                                             {ID_VIEW_STATUS_BAR, m_pStatusBar}};
    int index = 0;
    for (const auto& [barId, bar] : bars) {
        settings.beginGroup(kBarSection.arg(index++));
        settings.setValue(QStringLiteral("BarID"), barId);
        settings.setValue(QStringLiteral("Visible"), !bar->isHidden());
        settings.endGroup();
    }
    settings.setValue(kBarSummary + QStringLiteral("/Bars"), index);
    settings.setValue(kBarSummary + QStringLiteral("/Layout"), saveState(kBarLayoutVersion));
}

void CMainFrame::RestoreWindowState()
{
    StoredFrameState stored;
    {
        QSettings settings = ProgramSettings();
        stored = ReadFrameState(settings);
        if (stored.nLastSoftVersionUsed > 1) {
            settings.setValue(kBarSummary + QStringLiteral("/Bars"), 0);
        }
    }
    LoadBarState();

    const FramePlacement placement = DecidePlacement(stored, WorkArea());
    if (placement.rcNormal.isValid()) {
        setGeometry(placement.rcNormal);
    }
    switch (placement.show) {
    case FrameShow::Normal:
        showNormal();
        break;
    case FrameShow::Minimized:
        showMinimized();
        break;
    case FrameShow::Maximized:
        showMaximized();
        break;
    }
}

void CMainFrame::SaveWindowState()
{
    QSettings settings = ProgramSettings();
    // A print preview changes the bars; its layout is not the user's.
    if (settings.value(QStringLiteral("WindowState/PrintPreviewView"), 0).toInt() != 1) {
        SaveBarState();
    }
    StoredFrameState state;
    state.nLastSoftVersionUsed = 1;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        state.nScreenX = screen->geometry().width();
    }
    const QRect normal = normalGeometry();
    state.nLeft = normal.left();
    state.nTop = normal.top();
    state.nRight = normal.left() + normal.width();
    state.nBottom = normal.top() + normal.height();
    state.nShowState = ShowStateToStore(windowState());
    WriteFrameState(settings, state);
    settings.sync();

    RemoveReducedLevels();
}
