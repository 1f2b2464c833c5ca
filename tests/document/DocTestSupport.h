#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "document/TessalyDoc.h"
#include "document/UserPrompts.h"
#include "raster/MapRaster.h"

// What the document posted to one receiver, in arrival order.
struct Message
{
    int message;
    qintptr wParam;
    qintptr lParam;
};

class MessageLog : public QObject
{
    Q_OBJECT

public:
    std::vector<Message> messages;

    int Count(int message) const;
    int Count(int message, qintptr wParam) const;
    // The last message of that kind; null when none arrived.
    const Message* Last(int message) const;
    void Clear() { messages.clear(); }

protected:
    bool event(QEvent* event) override;
};

// Answers the document's prompts and keeps what it was told.
class RecordingPrompts : public UserPrompts
{
public:
    RecordingPrompts();
    ~RecordingPrompts() override;

    QStringList errors;
    QString savePath; // what the save dialog answers
    QStringList saveFilters;
    QString saveInitial;
    QString saveSuffix;

    void Error(const QString& text) override { errors << text; }
    void Warning(const QString&) override {}
    void Information(const QString&) override {}
    bool Confirm(const QString&) override { return false; }
    void ShowHelpMessage(int) override {}
    QString AskSavePath(const QString&, const QString& initialPath, const QStringList& filters,
                        const QString& defaultSuffix) override;
};

// Runs the event loop until done() holds; false when 120 s pass first.
bool WaitUntil(const std::function<bool()>& done);

// A top-down raster of random bytes: every 100 x 100 block differs from every
// other, so captures cut from it are located unambiguously.
RasterPtr NoiseRaster(int width, int rows, std::uint32_t seed);
// A copy of [x, x + w) x [y, y + h) of source.
RasterPtr Cut(const unsigned char* source, int x, int y, int w, int h);
// True when raster's picture equals [x, x + w) x [y, y + h) of source, where
// (w, h) is raster's size.
bool SameAsRegion(const unsigned char* raster, const unsigned char* source, int x, int y);
// The raster's picture as a QImage (RGB888).
QImage PictureOf(const unsigned char* raster);

// A document wired to three recorders, with the screen format given to it
// and the recording prompts installed.
struct DocHarness
{
    DocHarness();
    ~DocHarness();

    RecordingPrompts prompts;
    MessageLog view;
    MessageLog frame;
    MessageLog bar;
    std::unique_ptr<CTessalyDoc> doc;

    // Waits for the next message of that kind arriving after the call's
    // count; returns it (null on time-out).
    const Message* WaitView(int message, int already);
    // A copy of the map raster (null when there is none).
    RasterPtr RasterCopy() const;
    // Queues capture and waits for the view message it ends with.
    void OpenCapture(RasterPtr capture);
};

QString SandboxPath(const QString& name);
