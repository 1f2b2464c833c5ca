#pragma once

#include <QString>
#include <QWidget>

// A smooth progress bar with a text centred over it (the phase of the
// running job). It repaints only when the filled width or the text changes,
// so a job that reports progress for every row costs no paint per row.
// User-interface thread only.
class CTextProgressCtrl : public QWidget
{
    Q_OBJECT

public:
    explicit CTextProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    void SetPos(int pos);
    void SetText(const QString& text);

    int GetLower() const { return m_nLower; }
    int GetUpper() const { return m_nUpper; }
    int GetPos() const { return m_nPos; }
    const QString& GetText() const { return m_strText; }
    // Width of the filled part for the current position, in pixels.
    int FilledWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RepaintIfFillChanged();

    int m_nLower = 0;
    int m_nUpper = 100;
    int m_nPos = 0;
    int m_nPaintedFill = -1;
    QString m_strText;
};
