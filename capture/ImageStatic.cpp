#include "capture/ImageStatic.h"

#include <algorithm>
#include <cstring>

#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>

namespace {

// What a GIF file says about its animation, read from its blocks: Qt's
// reader carries a missing frame delay over from the previous frame and
// turns a zero delay into 100 ms, so the delays and the loop count come
// from the file itself.
struct GifAnimation
{
    int nLoopCount = -1;                // -1 when the file has no loop extension
    std::vector<int> aDelaysHundredths; // per image; -1 without a control extension
};

bool SkipSubBlocks(const QByteArray& b, qsizetype& pos)
{
    while (pos < b.size()) {
        const int n = static_cast<unsigned char>(b[pos++]);
        if (n == 0) {
            return true;
        }
        pos += n;
    }
    return false;
}

int ColourTableBytes(unsigned char packed)
{
    return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
}

int Le16(const QByteArray& b, qsizetype pos)
{
    return static_cast<unsigned char>(b[pos]) | (static_cast<unsigned char>(b[pos + 1]) << 8);
}

GifAnimation ScanGif(const QByteArray& b)
{
    GifAnimation gif;
    if (b.size() < 13) {
        return gif;
    }
    qsizetype pos = 13 + ColourTableBytes(static_cast<unsigned char>(b[10]));
    int pendingDelay = -1;
    while (pos < b.size()) {
        const unsigned char block = static_cast<unsigned char>(b[pos++]);
        if (block == 0x21) {
            if (pos >= b.size()) {
                break;
            }
            const unsigned char label = static_cast<unsigned char>(b[pos++]);
            if (label == 0xF9 && pos + 4 < b.size() && static_cast<unsigned char>(b[pos]) >= 4) {
                pendingDelay = Le16(b, pos + 2);
            } else if (label == 0xFF && pos + 12 < b.size() && b[pos] == 11 &&
                       std::memcmp(b.constData() + pos + 1, "NETSCAPE2.0", 11) == 0) {
                const qsizetype sub = pos + 12;
                if (sub + 3 < b.size() && static_cast<unsigned char>(b[sub]) >= 3 &&
                    b[sub + 1] == 1) {
                    gif.nLoopCount = Le16(b, sub + 2);
                }
            }
            if (!SkipSubBlocks(b, pos)) {
                break;
            }
        } else if (block == 0x2C) {
            if (pos + 9 > b.size()) {
                break;
            }
            pos += 9 + ColourTableBytes(static_cast<unsigned char>(b[pos + 8]));
            ++pos; // LZW minimum code size
            if (!SkipSubBlocks(b, pos)) {
                break;
            }
            gif.aDelaysHundredths.push_back(pendingDelay);
            pendingDelay = -1;
        } else {
            break; // trailer or damage
        }
    }
    return gif;
}

} // namespace

// ---- AnimatedPicture ----

AnimatedPicture::AnimatedPicture() = default;

AnimatedPicture::~AnimatedPicture()
{
    Clear();
}

void AnimatedPicture::Clear()
{
    m_reader.reset();
    if (m_stream.isOpen()) {
        m_stream.close();
    }
    m_stream.setBuffer(nullptr);
    m_fileCopy.clear();
    m_frame = QImage();
    m_size = QSize();
    m_nNextToRead = 0;
    m_nTimeFrames = 0;
    m_nPages = 0;
    m_nLoopProperty = 1;
    m_aDelaysMs.clear();
}

bool AnimatedPicture::Rewind()
{
    m_reader.reset();
    if (!m_stream.seek(0)) {
        return false;
    }
    m_reader = std::make_unique<QImageReader>(&m_stream);
    m_nNextToRead = 0;
    return true;
}

bool AnimatedPicture::Load(const char* bytes, qsizetype length)
{
    Clear();
    if (bytes == nullptr || length <= 0) {
        return false;
    }
    m_fileCopy = QByteArray(bytes, length);
    m_stream.setBuffer(&m_fileCopy);
    if (!m_stream.open(QIODevice::ReadOnly) || !Rewind()) {
        Clear();
        return false;
    }
    const bool animated = m_reader->supportsAnimation();
    const int count = std::max(1, m_reader->imageCount());
    const bool gif = m_reader->format() == "gif";
    int readerLoops = m_reader->loopCount();
    if (!Rewind() || !SelectFrame(0) || m_frame.width() <= 0 || m_frame.height() <= 0) {
        Clear();
        return false;
    }
    m_size = m_frame.size();
    m_nTimeFrames = animated ? count : 1;
    m_nPages = animated ? 1 : count;
    m_aDelaysMs.assign(std::size_t(count), 0);
    if (gif) {
        const GifAnimation scan = ScanGif(m_fileCopy);
        m_nLoopProperty = scan.nLoopCount < 0 ? 1 : scan.nLoopCount;
        for (std::size_t i = 0; i < m_aDelaysMs.size() && i < scan.aDelaysHundredths.size(); ++i) {
            m_aDelaysMs[i] = std::max(0, scan.aDelaysHundredths[i]) * 10;
        }
    } else {
        // Qt's convention: -1 endless, 0 no repetition.
        m_nLoopProperty = readerLoops < 0 ? 0 : std::max(1, readerLoops);
    }
    return true;
}

int AnimatedPicture::FrameDelayMs(int index) const
{
    if (index < 0 || std::size_t(index) >= m_aDelaysMs.size()) {
        return 0;
    }
    return m_aDelaysMs[std::size_t(index)];
}

bool AnimatedPicture::SelectFrame(int index)
{
    if (!m_reader || index < 0) {
        return false;
    }
    if (index < m_nNextToRead && !Rewind()) {
        return false;
    }
    const bool gif = m_reader->format() == "gif";
    while (m_nNextToRead <= index) {
        QImage image = m_reader->read();
        if (image.isNull()) {
            return false;
        }
        if (!gif && std::size_t(m_nNextToRead) < m_aDelaysMs.size()) {
            m_aDelaysMs[std::size_t(m_nNextToRead)] = std::max(0, m_reader->nextImageDelay());
        }
        if (m_nNextToRead == index) {
            m_frame = std::move(image);
        }
        ++m_nNextToRead;
    }
    return true;
}

// ---- CImageStatic ----

CImageStatic::CImageStatic(QWidget* parent) : QWidget(parent) {}

CImageStatic::~CImageStatic() = default;

bool CImageStatic::LoadImageBytes(const char* bytes, qsizetype length)
{
    bool ok = false;
    {
        std::lock_guard lock(m_cs);
        m_frameTimer.stop();
        m_nTimerInterval = 0;
        m_nFrameIndex = -1;
        m_nLoopCount = -1;
        m_bTimerRepaint = false;
        ok = m_picture.Load(bytes, length);
    }
    update();
    repaint();
    return ok;
}

bool CImageStatic::HasPicture() const
{
    std::lock_guard lock(m_cs);
    return m_picture.IsValid();
}

QSize CImageStatic::PictureSize() const
{
    std::lock_guard lock(m_cs);
    return m_picture.Size();
}

int CImageStatic::FrameIndex() const
{
    std::lock_guard lock(m_cs);
    return m_nFrameIndex;
}

int CImageStatic::LoopCount() const
{
    std::lock_guard lock(m_cs);
    return m_nLoopCount;
}

int CImageStatic::FrameTimerInterval() const
{
    std::lock_guard lock(m_cs);
    return m_frameTimer.isActive() ? m_nTimerInterval : 0;
}

QRect CImageStatic::FitRect(const QSize& picture, const QSize& client)
{
    if (picture.width() <= 0 || picture.height() <= 0) {
        return {};
    }
    const double scale = std::min({double(client.width()) / picture.width(),
                                   double(client.height()) / picture.height(), 1.0});
    const int w = int(picture.width() * scale);
    const int h = int(picture.height() * scale);
    return {(client.width() - w) / 2, (client.height() - h) / 2, w, h};
}

void CImageStatic::StartFrameTimer(int ms)
{
    m_nTimerInterval = ms;
    m_frameTimer.start(ms, this);
}

bool CImageStatic::PrepareFrame()
{
    if (!m_picture.IsValid()) {
        return false;
    }
    const bool advance = m_nFrameIndex < 0 || m_bTimerRepaint;
    m_bTimerRepaint = false;
    if (!advance) {
        return false;
    }
    const int previous = m_nFrameIndex;
    const int frames = m_picture.TimeFrameCount();
    const int pages = m_picture.PageCount();
    if (frames > 1) {
        if (m_nLoopCount == -1) {
            const int loops = m_picture.LoopCountProperty();
            m_nLoopCount = loops == 0 ? -2 : loops;
        }
        int next = m_nFrameIndex + 1;
        if (next >= frames) {
            if (m_nLoopCount > 0) {
                --m_nLoopCount;
            }
            next = m_nLoopCount != 0 ? 0 : frames - 1;
        }
        if (m_picture.SelectFrame(next)) {
            m_nFrameIndex = next;
        }
        if (m_nLoopCount != 0) {
            // A missing or zero delay runs at the timer's floor of 10 ms.
            const int delay = m_picture.FrameDelayMs(m_nFrameIndex);
            StartFrameTimer(delay > 0 ? delay : 10);
        }
    } else if (pages > 1) {
        const int next = (m_nFrameIndex + 1) % pages;
        if (m_picture.SelectFrame(next)) {
            m_nFrameIndex = next;
        }
        StartFrameTimer(1000);
    } else {
        m_nFrameIndex = 0;
    }
    return m_nFrameIndex != previous;
}

void CImageStatic::paintEvent(QPaintEvent*)
{
    int shownFrame = -1;
    {
        QPainter painter(this);
        std::lock_guard lock(m_cs);
        if (PrepareFrame()) {
            shownFrame = m_nFrameIndex;
        }
        DrawPicture(painter);
    }
    if (shownFrame >= 0) {
        emit frameShown(shownFrame);
    }
}

void CImageStatic::DrawPicture(QPainter& painter)
{
    const QColor face = palette().color(QPalette::Button);
    if (!m_picture.IsValid()) {
        painter.fillRect(rect(), face);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No video"));
        return;
    }
    const QRect r = FitRect(m_picture.Size(), size());
    if (r.size() == m_picture.Size()) {
        painter.drawImage(r.topLeft(), m_picture.CurrentFrame());
    } else if (!r.isEmpty()) {
        // Reduced with a filter that averages, so thin lines and text survive.
        painter.drawImage(r.topLeft(),
                          m_picture.CurrentFrame().scaled(r.size(), Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation));
    }
    // The spare bands around the picture.
    painter.fillRect(0, 0, width(), r.top(), face);
    painter.fillRect(0, r.bottom() + 1, width(), height() - r.bottom() - 1, face);
    painter.fillRect(0, r.top(), r.left(), r.height(), face);
    painter.fillRect(r.right() + 1, r.top(), width() - r.right() - 1, r.height(), face);
}

void CImageStatic::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_frameTimer.timerId()) {
        {
            std::lock_guard lock(m_cs);
            m_frameTimer.stop();
            m_bTimerRepaint = true;
        }
        update();
        return;
    }
    QWidget::timerEvent(event);
}
