#pragma once

#include <functional>

#include <QDialog>
#include <QRect>

class CTessalyDoc;
class QListWidget;

// "Captures": what became of each capture since the map was started, newest
// first, one line each (where and how it was placed, or why it was refused).
// Choosing a placed capture hands its rectangle in map pixels to outline
// (an empty one for a refused capture, and when the dialog is closed). The
// list follows the document's capturesChanged. Not modal, so the map stays
// usable behind it. User-interface thread only.
class CCaptureListDlg : public QDialog
{
    Q_OBJECT

public:
    CCaptureListDlg(CTessalyDoc& doc, std::function<void(const QRect&)> outline,
                    QWidget* parent = nullptr);

    // Rebuilds the list from the document's log, keeping the chosen capture.
    void Refresh();

    QListWidget* List() const { return m_pList; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void OnCurrentRowChanged(int row);

    CTessalyDoc& m_doc;
    std::function<void(const QRect&)> m_outline;
    QListWidget* m_pList = nullptr;
};
