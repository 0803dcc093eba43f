/*
 * Takes pictures from the device library's thread into a three-buffer hand-off and paints the
 * newest one, centred with black borders. Present copies into m_writing, swaps it with m_pending
 * under the mutex, and posts TakePending to the GUI thread. While m_posted is set, no further post
 * is made. TakePending moves the pending buffer into m_picture and schedules a repaint, which
 * paintEvent draws at PaintedSize.
 */
#include "params/CVideoArea.h"

#include "common/GuiDispatch.h"

#include <QPainter>

#include <cstring>

CVideoArea::CVideoArea(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoArea::Present(void* context, const unsigned char* pixels, int width, int height, int stride)
{
    auto* self = static_cast<CVideoArea*>(context);
    // Rejects empty pictures and rows too short for 32-bit pixels; for example, width 640 needs a
    // stride of at least 2560 bytes.
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // The library reuses its buffer after present() returns: copy now.
    self->Store(pixels, width, height, stride);
    {
        std::lock_guard lock(self->m_mutex);
        // The old pending buffer, possibly never shown, becomes the next write target, so an
        // unshown picture is overwritten by the next frame rather than queued.
        std::swap(self->m_writing, self->m_pending);
        self->m_fresh = true;
        // A TakePending is already queued and will pick up this newer picture, so a second post
        // would only repeat the work.
        if (self->m_posted)
            return;
        self->m_posted = true;
    }
    GuiDispatch::Post(self, [self] { self->TakePending(); });
}

void CVideoArea::Store(const unsigned char* pixels, int width, int height, int stride)
{
    // Reallocates only when the size differs from the buffer swapped in; at a steady size every
    // buffer is reused.
    if (m_writing.size() != QSize(width, height))
        m_writing = QImage(width, height, QImage::Format_RGB32);
    uchar* bits = m_writing.bits();
    const auto line = static_cast<size_t>(m_writing.bytesPerLine());
    // When both row pitches match, the picture is one block; otherwise each row copies only
    // width*4 bytes and skips either side's padding.
    if (static_cast<size_t>(stride) == line) {
        std::memcpy(bits, pixels, line * static_cast<size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(bits + line * static_cast<size_t>(y), pixels + static_cast<size_t>(stride) * y,
                    static_cast<size_t>(width) * 4);
}

void CVideoArea::TakePending()
{
    {
        std::lock_guard lock(m_mutex);
        m_posted = false;
        // m_posted is cleared first so the next Present posts again; m_fresh is false when Clear
        // dropped the picture after the post.
        if (!m_fresh)
            return;
        m_fresh = false;
        // The previously shown picture goes back to pending without being marked fresh, so it only
        // serves as a buffer for the next write.
        std::swap(m_picture, m_pending);
    }
    // With the screen scale set, deviceIndependentSize in PaintedSize is in logical pixels, the
    // same units as the widget size.
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    ++m_shown;
    update();
}

void CVideoArea::Clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = QImage();
        m_fresh = false;
    }
    m_picture = QImage();
    update();
}

QSize CVideoArea::PictureSize() const
{
    // The logical size times the pixel ratio; for example, 400x300 at ratio 2 gives 800x600.
    return size() * devicePixelRatioF();
}

void CVideoArea::resizeEvent(QResizeEvent*)
{
    emit SizeChanged();
}

QSize CVideoArea::PaintedSize() const
{
    const QSize own = m_picture.deviceIndependentSize().toSize();
    const bool fits = own.width() <= width() && own.height() <= height();
    // For example, 800x450 in an 800x600 area is drawn 1:1, while 1920x1080 in the same area is
    // scaled to 800x450.
    if (fits && (own.width() == width() || own.height() == height()))
        return own; // made to fit by the library: painted as it is
    return own.scaled(size(), Qt::KeepAspectRatio);
}

void CVideoArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QSize shown = PaintedSize();
    // Centred by integer halving, so an odd leftover pixel falls to the right or bottom border.
    const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
    // Black around the picture only: the picture's pixels are written once.
    for (const QRect& border : QRegion(rect()).subtracted(target))
        painter.fillRect(border, Qt::black);
    if (shown == m_picture.deviceIndependentSize().toSize()) {
        painter.drawImage(target.topLeft(), m_picture);
        return;
    }
    // Keep the picture's proportions inside the area.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_picture);
}
