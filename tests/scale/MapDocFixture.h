#pragma once

#include <functional>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "document/TessalyDoc.h"

// A map of per-pixel random colours, none of them white, so that every
// misplaced, lost or doubled map pixel shows on paper.
QImage NoiseMap(int width, int height, unsigned seed);

// Writes map as a 24-bit BMP at `dpi` under the test's temporary directory
// and opens it in a new document, titled after the file as the application
// does. Waits (up to two minutes) until the map is shown and the worker idle;
// null when that does not happen.
std::unique_ptr<CTessalyDoc> OpenMapDocument(const QImage& map, const QString& fileName,
                                             int dpi = 96);

// The test's private temporary directory.
QString TempDir();

// Runs program with arguments and keeps its standard output in *pOutput;
// false when it fails to run or exits non-zero.
bool RunTool(const QString& program, const QStringList& arguments, QString* pOutput = nullptr);

// Runs act on the first modal dialog of type T that comes up (the caller then
// starts the modal loop). Checks every few milliseconds until it appears.
template <typename T> void WhenModalAppears(std::function<void(T*)> act)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act]() {
        if (T* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}
