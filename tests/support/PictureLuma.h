// Mean luma of a picture, for tests that check a live picture follows the
// camera's brightness.
#pragma once

#include <QImage>

// BT.601 luma averaged over every pixel; 0 for an empty picture.
inline double MeanLuma(const QImage& picture)
{
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            sum += 0.299 * qRed(pixel) + 0.587 * qGreen(pixel) + 0.114 * qBlue(pixel);
        }
    const double count = static_cast<double>(picture.width()) * picture.height();
    return count > 0 ? sum / count : 0.0;
}
