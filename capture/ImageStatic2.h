#pragma once

#include <QColor>
#include <QList>
#include <QRect>

#include "capture/ImageStatic.h"

// The picture control of the capture dialog's area selection: a
// CImageStatic that paints through an off-screen context on its own
// background, and draws the selection's outline, once the selection is done
// dims everything outside it, and hatches the masks (the parts of the
// capture area that are not map). User-interface thread only.
class CImageStatic2 : public CImageStatic
{
    Q_OBJECT

public:
    explicit CImageStatic2(QWidget* parent = nullptr);

    // Background painted behind the picture. followSystem keeps it on the
    // button-face colour of the current palette; transparent paints none.
    void SetBackgroundColor(const QColor& colour, bool followSystem = false,
                            bool transparent = false);
    QColor BackgroundColor() const { return m_crBackground; }
    bool IsTransparent() const { return m_bTransparent; }

    // Selection in client coordinates (right and bottom excluded). Repaints
    // the old and the new outline at once.
    void SetSelection(int left, int top, int right, int bottom, bool shown);
    // Dims everything outside a shown selection (or stops dimming) and
    // repaints at once.
    void SetSelectionDone(bool done);
    QRect Selection() const { return m_rcSelection; }
    bool IsSelectionShown() const { return m_bSelectionShown; }
    bool IsSelectionDone() const { return m_bSelectionDone; }

    // Masks in client coordinates, drawn hatched over everything; repaints.
    void SetMasks(const QList<QRect>& masks);
    const QList<QRect>& Masks() const { return m_masks; }

protected:
    void DrawPicture(QPainter& target) override;
    void changeEvent(QEvent* event) override;

private:
    QRect OutlineRect() const;
    // The outline, and the dimming once the selection is done.
    void DrawSelection(QPainter& painter) const;

    QColor m_crBackground;
    bool m_bFollowSystem = true;
    bool m_bTransparent = false;
    QRect m_rcSelection;
    bool m_bSelectionShown = false;
    bool m_bSelectionDone = false;
    QList<QRect> m_masks;
};
