#pragma once

#include <map>

#include <QMainWindow>
#include <QPointer>

#include "IdleUpdater.h"
#include "document/CommandRouter.h"

class CCaptureListDlg;
class QAction;
class QMenu;
class QToolBar;
class CTessalyDoc;
class CTessalyView;
class CDuriruvuveStatusBar;

// The main window: the map view, the toolbar, the status bar and the menus.
// Every menu entry, toolbar button and accelerator is an action carrying its
// command id; the frame's CommandRouter sends it to its handler and the idle
// update pass greys and checks the actions by asking the handlers. The frame
// is created hidden; RestoreWindowState shows it. User-interface thread only.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(CTessalyDoc& doc, QWidget* parent = nullptr);
    ~CMainFrame() override;

    CTessalyDoc& Document() const { return m_doc; }
    CTessalyView* View() const { return m_pView; }
    CDuriruvuveStatusBar* StatusBar() const { return m_pStatusBar; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    CommandRouter& Router() { return m_router; }
    // The action of command id (menu entry, button or accelerator), or null.
    QAction* Action(int id) const;
    QMenu* RecentFilesMenu() const { return m_pFileMenu; }
    // The "Captures" list once "Captures..." opened it, or null.
    CCaptureListDlg* CaptureList() const;

    // Runs command id through the routing table; false when nobody handles it.
    bool ExecuteCommand(int id);

    // Shows the window at its stored placement: the stored normal rectangle
    // and show state when the stored screen width is set and the rectangle
    // meets the work area, maximised otherwise. Loads the bar layout unless
    // it was stored by another layout version.
    void RestoreWindowState();
    // Stores the bar layout (unless a print preview is open), the placement
    // and the screen width, and removes the four level files.
    void SaveWindowState();

    // The window's caption: "<document> - Tessaly", "Sans nom" for an
    // untitled document, with "*" before the name while it is modified.
    static QString Caption(const QString& title, bool modified);

    // Runs the idle update pass now (tests; the pass otherwise runs by itself).
    void RunIdleUpdate();

    // The recent files shown in the "&Fichier" menu (at most four).
    void SetRecentFiles(const QStringList& files);

signals:
    // A file was dropped on the window.
    void fileDropped(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void RegisterFrameCommands();
    void OnCaptureList();
    void IdleUpdatePass();
    void LoadBarState();
    void SaveBarState();

    CTessalyDoc& m_doc;
    CommandRouter m_router;
    std::map<int, QAction*> m_actions;
    CTessalyView* m_pView = nullptr;
    CDuriruvuveStatusBar* m_pStatusBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QMenu* m_pFileMenu = nullptr;
    QAction* m_pRecentSeparator = nullptr;
    QStringList m_recentFiles;
    IdleUpdater* m_pIdle = nullptr;
    QPointer<CCaptureListDlg> m_pCaptureList;
};
