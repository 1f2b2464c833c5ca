#pragma once

#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

// Reading PDF files back with poppler's tools, as a person would see them.

// The page count pdfinfo reports; -1 when it cannot tell.
int PdfPageCount(const QString& pdf);

// Every page of the PDF at `dpi`, or the crop (x, y, w, h) of each page, in
// printer-independent raster pixels at that resolution, as RGB888 images.
std::vector<QImage> Rasterise(const QString& pdf, int dpi, const QRect& crop = QRect(),
                              bool bAntialiased = true);

// The text of the whole PDF as pdftotext lays it out.
QString PdfText(const QString& pdf);

// One word of a page and its box in points, as pdftotext -bbox gives it.
struct PdfWord
{
    int nPage = 0; // from 1
    QString strText;
    QRectF box;
};
std::vector<PdfWord> PdfWords(const QString& pdf);
