#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <QBasicTimer>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

class QImageReader;
class QPainter;

// A picture decoded from an in-memory copy of a complete image file, with
// its frames in time (animated GIF) or pages (multi-image files). Frames
// are decoded one at a time, on demand, from the owned copy, so a long
// animation never sits in memory as a whole. Not thread-safe: the control
// that owns it guards it with its lock.
class AnimatedPicture
{
public:
    AnimatedPicture();
    ~AnimatedPicture();
    AnimatedPicture(const AnimatedPicture&) = delete;
    AnimatedPicture& operator=(const AnimatedPicture&) = delete;

    // Replaces the picture by a copy of bytes. False (and no picture) when
    // the bytes do not decode or give an empty image.
    bool Load(const char* bytes, qsizetype length);
    void Clear();

    bool IsValid() const { return !m_frame.isNull(); }
    QSize Size() const { return m_size; }
    // Frames of an animation; 1 for a still picture or a multi-page one.
    int TimeFrameCount() const { return m_nTimeFrames; }
    // Pages of a multi-image file that does not animate; 1 otherwise.
    int PageCount() const { return m_nPages; }
    // The file's loop count: 0 endless, n > 0 that many plays; a file that
    // says nothing plays once (1).
    int LoopCountProperty() const { return m_nLoopProperty; }
    // Delay after time frame index in milliseconds; 0 when the file gives
    // none (or gives 0).
    int FrameDelayMs(int index) const;

    // Decodes frame (or page) index and makes it the current one. False
    // when it cannot be decoded; the previous frame then stays.
    bool SelectFrame(int index);
    const QImage& CurrentFrame() const { return m_frame; }

private:
    bool Rewind();

    QByteArray m_fileCopy;
    QBuffer m_stream;
    std::unique_ptr<QImageReader> m_reader;
    int m_nNextToRead = 0; // index of the image the reader returns next
    QImage m_frame;
    QSize m_size;
    int m_nTimeFrames = 0;
    int m_nPages = 0;
    int m_nLoopProperty = 1;
    std::vector<int> m_aDelaysMs;
};

// A static control that shows a picture held in memory (the pictures of the
// help messages): fitted into the control and centred, never enlarged,
// animated frame by frame, "No video" when it holds none. User-interface
// thread only.
class CImageStatic : public QWidget
{
    Q_OBJECT

public:
    // The frame timer's number.
    static constexpr int kFrameTimer = 4256;

    explicit CImageStatic(QWidget* parent = nullptr);
    ~CImageStatic() override;

    // Replaces the picture by a copy of the file bytes and repaints at once.
    // Returns true when they decode to a non-empty picture. Always stops the
    // frame timer and restarts the animation; no bytes or length 0 only
    // clears the picture.
    bool LoadImageBytes(const char* bytes, qsizetype length);
    bool LoadImageBytes(const QByteArray& bytes)
    {
        return LoadImageBytes(bytes.constData(), bytes.size());
    }

    bool HasPicture() const;
    QSize PictureSize() const;
    // Frame shown, -1 before the first paint after a load.
    int FrameIndex() const;
    // -1 not read yet, -2 endless, 0 finished, n > 0 loops left.
    int LoopCount() const;
    // Period of the running frame timer in ms, 0 when it is stopped.
    int FrameTimerInterval() const;

    // Where a picture of size picture lands in a client area of size client:
    // scale min(cw / pw, ch / ph, 1), size truncated, offsets half the spare
    // space rounded down.
    static QRect FitRect(const QSize& picture, const QSize& client);

signals:
    // A paint moved the animation to another frame (or showed the first).
    void frameShown(int frameIndex);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // Steps the animation when this paint comes from the frame timer or is
    // the first since the load, restarting the frame timer as the file asks.
    // Returns true when another frame is now current. Caller holds m_cs.
    bool PrepareFrame();
    // Draws the current frame (or the empty control) for a paint; called
    // with m_cs held.
    virtual void DrawPicture(QPainter& painter);

    AnimatedPicture m_picture; // m_cs
    mutable std::mutex m_cs;   // held while the picture is replaced or painted

private:
    void StartFrameTimer(int ms);

    int m_nFrameIndex = -1;
    int m_nLoopCount = -1;
    bool m_bTimerRepaint = false;
    QBasicTimer m_frameTimer;
    int m_nTimerInterval = 0;
};
