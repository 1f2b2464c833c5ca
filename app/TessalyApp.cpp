#include "TessalyApp.h"

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QRectF>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include "AboutDlg.h"
#include "CommandTable.h"
#include "ExtendedFileDialog.h"
#include "HelpMessages.h"
#include "InstanceCommands.h"
#include "MainFrame.h"
#include "RecoveryOffer.h"
#include "SplashWnd.h"
#include "capture/CaptureCommands.h"
#include "document/ProgramSettings.h"
#include "document/TessalyDoc.h"
#include "platform/WindowSystem.h"
#include "print/PrintCommands.h"
#include "print/PrintSettings.h"
#include "resources/Resources.h"
#include "view/DuriruvuveStatusBar.h"
#include "view/TessalyView.h"

namespace {

constexpr int kSplashPicture = 138;
constexpr int kSplashFirstCloseMs = 25000;
constexpr int kSplashShownMs = 1000;
constexpr int kSplashLastCloseMs = 500;

const QString kRecentFileSection = QStringLiteral("Recent File List");
const QString kOpenFilter = QStringLiteral(
    "Images BMP ou PNG|*.bmp; *.png|Images|*.jpg; *.jpeg; *.gif; *.png; *.bmp;|Tous les fichiers "
    "|*.*||");

} // namespace

bool CTessalyApp::SelectPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    TheWindowSystem();
    const QString problem = WindowSystemProblem();
    if (problem.isEmpty()) {
        return true;
    }
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    // Qt's X11 platform would abort without a word of French; any other
    // platform (a fallback in the list included) runs without captures.
    const QStringList platforms =
        qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    return !std::all_of(platforms.begin(), platforms.end(), [](const QString& platform) {
        return platform.section(QLatin1Char(':'), 0, 0) == QStringLiteral("xcb");
    });
}

CTessalyApp::CTessalyApp(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName(kSettingsOrganization);
    setApplicationName(kSettingsApplication);
    // No display name: Qt would append it to every window title, and the
    // dialogs' titles are the program's own texts. The main frame builds its
    // "<document> - Tessaly" caption itself.
    setQuitOnLastWindowClosed(true);
    InitTessalyResources();
    // The interface is French whatever the system's language, Qt's own
    // dialogs (file dialog, message box buttons) included.
    if (m_qtTranslator.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                            QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        installTranslator(&m_qtTranslator);
    }
    installEventFilter(&m_dialogFit);
}

CTessalyApp::~CTessalyApp()
{
    SetPrompts(nullptr);
    // The window system outlives the application; the hook reads its events
    // through the application's event loop.
    TheWindowSystem().RemoveKeyboardHook();
    delete m_pMainFrame.data();
}

bool CTessalyApp::InitInstance()
{
    LoadRecentFiles();

    // Splash.
    const QImage splash(ImageResourcePath(kSplashPicture));
    if (!splash.isNull()) {
        m_pSplash = new CSplashWnd(splash);
        m_bSplashShown = true;
        m_pSplash->show();
        m_pSplash->ArmCloseTimer(kSplashFirstCloseMs);
        QEventLoop pause;
        QTimer::singleShot(kSplashShownMs, &pause, &QEventLoop::quit);
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // The document, its frame and view; the frame stays hidden until its
    // placement is restored.
    m_pDoc = std::make_unique<CTessalyDoc>();
    m_pMainFrame = new CMainFrame(*m_pDoc);
    m_prompts.SetParent(m_pMainFrame);
    m_prompts.SetSplash(m_pSplash);
    m_prompts.SetHelpPlacement([this] { return HelpPlacementNow(); });
    m_prompts.SetDocument(m_pDoc.get());
    SetPrompts(&m_prompts);
    RegisterAppCommands();
    RegisterCaptureCommands();
    // "tessaly --capture" and "tessaly --stop" reach the main window as the
    // keyboard hook's commands do.
    m_pInstanceCommands = new InstanceCommandServer(m_pMainFrame, QString(), this);
    connect(m_pDoc.get(), &CDocument::pathNameChanged, this, &CTessalyApp::AddToRecentFileList);
    connect(m_pMainFrame, &CMainFrame::fileDropped, this, &CTessalyApp::OpenDocumentFile);
    m_pMainFrame->SetRecentFiles(m_recentFiles);

    // The shell command: a new document, or the file named on the command line.
    const QStringList args = arguments().mid(1);
    if (args.isEmpty()) {
        if (!m_pDoc->OnNewDocument()) {
            return false;
        }
    } else if (!OpenDocumentFile(QFileInfo(args.first()).absoluteFilePath())) {
        return false;
    }

    LoadPrintScaleMode();
    m_pMainFrame->RestoreWindowState();
    m_pMainFrame->View()->OnInitialUpdate();
    m_pMainFrame->RunIdleUpdate();
    // Only one copy runs from here (main), so a recovery file left behind is
    // no other copy's live one.
    OfferRecovery(*m_pDoc, Prompts());

    if (m_pSplash != nullptr) {
        m_pSplash->ArmCloseTimer(kSplashLastCloseMs);
    }
    return true;
}

void CTessalyApp::ExitInstance()
{
    if (m_pSplash != nullptr) {
        delete m_pSplash.data();
        QThread::msleep(100);
    }
}

void CTessalyApp::RegisterAppCommands()
{
    using Target = CommandRouter::Target;
    CommandRouter& router = m_pMainFrame->Router();
    QWidget* frame = m_pMainFrame;
    router.SetHandler(Target::App, ID_FILE_NEW, [this] { OnFileNew(); });
    router.SetHandler(Target::App, ID_FILE_OPEN, [this] { OnFileOpen(); });
    for (int i = 0; i < kRecentFileCount; ++i) {
        router.SetHandler(Target::App, ID_FILE_MRU_FILE1 + i, [this, i] { OnFileMruFile(i); });
    }
    router.SetHandler(Target::App, ID_FILE_PRINT_SETUP, [frame] { OnFilePrintSetup(frame); });
    router.SetHandler(Target::App, ID_APP_EXIT, [this] { OnAppExit(); });
    router.SetHandler(Target::App, ID_APP_ABOUT, [this] { OnAppAbout(); });
    const auto placement = [this] { return m_prompts.CurrentHelpPlacement(); };
    router.SetHandler(Target::App, ID_HELP_START,
                      [frame, placement] { OnHelpStart(frame, placement()); });
    router.SetHandler(Target::App, ID_HELP_TOOLS,
                      [frame, placement] { OnHelpTools(frame, placement()); });
    router.SetHandler(Target::App, ID_HELP_PRINCIPLE,
                      [frame, placement] { OnHelpPrinciple(frame, placement()); });
    router.SetHandler(Target::App, ID_HELP_RESET_MESSAGES,
                      [frame, placement] { OnHelpResetMessages(frame, placement()); });
}

void CTessalyApp::RegisterCaptureCommands()
{
    CommandRouter& router = m_pMainFrame->Router();
    if (!WindowSystemProblem().isEmpty()) {
        // Without an X server (Qt on another platform) nothing captures or
        // moves, but Stop still cancels the document's running job.
        CTessalyDoc* doc = m_pDoc.get();
        router.SetHandler(CommandRouter::Target::Document, ID_CAPTURE_STOP,
                          [doc] { doc->RequestStop(); });
        router.SetUpdateHandler(CommandRouter::Target::Document, ID_CAPTURE_STOP,
                                [doc](CommandRouter::CommandState& state) {
                                    state.bEnabled = doc->IsEditBusy();
                                    return true;
                                });
        return;
    }
    m_pCapture = new CCaptureCommands(*m_pDoc, TheWindowSystem(), m_pMainFrame, m_pMainFrame);
    CCaptureCommands* capture = m_pCapture;
    capture->RegisterCommands(router);
    connect(m_pMainFrame->View(), &CTessalyView::autoMoveStopped, capture,
            &CCaptureCommands::OnAutoMoveStopped);
    CDuriruvuveStatusBar* bar = m_pMainFrame->StatusBar();
    connect(capture, &CCaptureCommands::sweepStep, bar, &CDuriruvuveStatusBar::ShowSweepStep);
    connect(capture, &CCaptureCommands::sweepEnded, bar, &CDuriruvuveStatusBar::EndSweep);
}

HelpPlacement CTessalyApp::HelpPlacementNow() const
{
    HelpPlacement placement;
    // Another application in front: no window of the program is active.
    placement.bBackground =
        (m_pDoc != nullptr && m_pDoc->IsAutoMove()) || activeWindow() == nullptr;
    if (m_pCapture != nullptr) {
        const QRect area = m_pCapture->CaptureAreaOnScreen();
        const QScreen* screen = primaryScreen();
        if (!area.isEmpty() && screen != nullptr) {
            // The window system counts device pixels, Qt places windows in
            // its own (scaled) ones.
            const qreal ratio = screen->devicePixelRatio();
            placement.rcAvoid = QRectF(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio)
                                    .toAlignedRect();
        }
    }
    return placement;
}

bool CTessalyApp::OpenDocumentFile(const QString& path)
{
    // A file dropped while the map is being written waits for the save.
    if (m_pDoc->IsSaving() || !m_pDoc->SaveModified()) {
        return false;
    }
    if (!m_pDoc->OnOpenDocument(path)) {
        return false;
    }
    m_pDoc->SetPathName(path);
    // As the framework does when it records a document's file, the title
    // follows the path. Queued behind the reset the open has just posted to
    // the view (which names the emptied document "Quarvel"), so that the
    // file's name is what stays even when the worker's "map shown" message
    // does not come (its display is then built on the view's first paint).
    QMetaObject::invokeMethod(
        m_pDoc.get(), [doc = m_pDoc.get()] { doc->UpdateTitle(); }, Qt::QueuedConnection);
    return true;
}

void CTessalyApp::OnFileNew()
{
    if (m_pDoc->SaveModified()) {
        m_pDoc->OnNewDocument();
    }
}

void CTessalyApp::OnFileOpen()
{
    CExtendedPreviewFileDialog dialog(true, QString(), QString(),
                                      CExtendedFileDialog::kHideReadOnly |
                                          CExtendedFileDialog::kFileMustExist |
                                          CExtendedFileDialog::kPathMustExist,
                                      kOpenFilter, m_pMainFrame);
    dialog.setWindowTitle(QStringLiteral("Ouvrir"));
    dialog.setDirectory(CExtendedFileDialog::StartFolder(m_pDoc->GetPathName()));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString path = dialog.GetPathName();
    if (!path.isEmpty()) {
        OpenDocumentFile(path);
    }
}

void CTessalyApp::OnFileMruFile(int index)
{
    if (index < 0 || index >= m_recentFiles.size()) {
        return;
    }
    const QString path = m_recentFiles[index];
    if (!QFileInfo::exists(path)) {
        // A file that has gone leaves the list; opening it still says why.
        RemoveFromRecentFileList(path);
    }
    OpenDocumentFile(path);
}

void CTessalyApp::OnAppExit()
{
    m_pMainFrame->close();
}

void CTessalyApp::OnAppAbout()
{
    CAboutDlg dialog(m_pMainFrame);
    dialog.exec();
}

void CTessalyApp::LoadRecentFiles()
{
    QSettings settings = ProgramSettings();
    settings.beginGroup(kRecentFileSection);
    m_recentFiles.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!path.isEmpty() && !m_recentFiles.contains(path)) {
            m_recentFiles.append(path);
        }
    }
    settings.endGroup();
}

void CTessalyApp::StoreRecentFiles()
{
    {
        QSettings settings = ProgramSettings();
        settings.beginGroup(kRecentFileSection);
        for (int i = 1; i <= kRecentFileCount; ++i) {
            const QString key = QStringLiteral("File%1").arg(i);
            if (i <= m_recentFiles.size()) {
                settings.setValue(key, m_recentFiles[i - 1]);
            } else {
                settings.remove(key);
            }
        }
        settings.endGroup();
    }
    if (m_pMainFrame != nullptr) {
        m_pMainFrame->SetRecentFiles(m_recentFiles);
    }
}

void CTessalyApp::AddToRecentFileList(const QString& path)
{
    if (path.isEmpty()) {
        return;
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    m_recentFiles.removeAll(absolute);
    m_recentFiles.prepend(absolute);
    while (m_recentFiles.size() > kRecentFileCount) {
        m_recentFiles.removeLast();
    }
    StoreRecentFiles();
}

void CTessalyApp::RemoveFromRecentFileList(const QString& path)
{
    m_recentFiles.removeAll(path);
    StoreRecentFiles();
}
