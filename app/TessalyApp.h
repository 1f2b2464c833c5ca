#pragma once

#include <memory>

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

#include "AppPrompts.h"
#include "DialogFit.h"
#include "MainFrame.h"
#include "SplashWnd.h"

class CCaptureCommands;
class InstanceCommandServer;
class CTessalyDoc;

// The application object: start-up (splash, the document, the main frame,
// the file named on the command line), the application's commands (new,
// open, recent files, quit, about, the help menu) and the recent file list.
// User-interface thread only.
class CTessalyApp : public QApplication
{
    Q_OBJECT

public:
    static constexpr int kRecentFileCount = 4;

    // Call before constructing the application. Opens the process's window
    // system, before any window of ours can cover the map viewer (the X
    // server keeps the contents of covered windows only from then on), and
    // runs Qt on X11 (natively or through XWayland) unless QT_QPA_PLATFORM
    // says otherwise. When no X server is reachable it says so on standard
    // error; false when Qt then has nothing to show a window on either, and
    // the program must end.
    static bool SelectPlatform();

    CTessalyApp(int& argc, char** argv);
    ~CTessalyApp() override;

    // The start-up sequence; false ends the program at once.
    bool InitInstance();
    // Destroys a remaining splash window before the program ends.
    void ExitInstance();

    CTessalyDoc* Document() const { return m_pDoc.get(); }
    CMainFrame* MainFrame() const { return m_pMainFrame; }
    CSplashWnd* Splash() const { return m_pSplash; }
    const QStringList& RecentFiles() const { return m_recentFiles; }

    // Opens path as the document, after asking about saving a modified one;
    // false when the user cancelled or the document refused it.
    bool OpenDocumentFile(const QString& path);

    void OnFileNew();
    void OnFileOpen();
    void OnFileMruFile(int index);
    void OnAppExit();
    void OnAppAbout();

private:
    // Where a help message opens now: in the background during automatic
    // moving or while another application is in front, and never over the
    // capture area.
    HelpPlacement HelpPlacementNow() const;
    void RegisterAppCommands();
    void RegisterCaptureCommands();
    void LoadRecentFiles();
    void AddToRecentFileList(const QString& path);
    void RemoveFromRecentFileList(const QString& path);
    void StoreRecentFiles();

    QTranslator m_qtTranslator;
    DialogFit m_dialogFit;
    AppPrompts m_prompts;
    std::unique_ptr<CTessalyDoc> m_pDoc;
    QPointer<CMainFrame> m_pMainFrame;
    QPointer<CCaptureCommands> m_pCapture;
    QPointer<InstanceCommandServer> m_pInstanceCommands;
    QPointer<CSplashWnd> m_pSplash;
    bool m_bSplashShown = false;
    QStringList m_recentFiles;
};
