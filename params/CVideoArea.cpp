#include "params/CVideoArea.h"

#include "common/GuiDispatch.h"

#include <QPainter>

CVideoArea::CVideoArea(QWidget* parent) : QWidget(parent)
{
    m_window.context = this;
    m_window.present = &CVideoArea::Present;
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CVideoArea::Present(void* context, const uint8_t* pixels, int width, int height, int stride)
{
    auto* self = static_cast<CVideoArea*>(context);
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // The library reuses its buffer after present() returns: copy now.
    QImage copy = QImage(pixels, width, height, stride, QImage::Format_RGB32).copy();
    {
        std::lock_guard lock(self->m_mutex);
        self->m_pending = std::move(copy);
        if (self->m_posted)
            return;
        self->m_posted = true;
    }
    GuiDispatch::Post(self, [self] { self->TakePending(); });
}

void CVideoArea::TakePending()
{
    {
        std::lock_guard lock(m_mutex);
        m_posted = false;
        if (m_pending.isNull())
            return;
        m_picture = std::move(m_pending);
        m_pending = QImage();
    }
    ++m_shown;
    update();
}

void CVideoArea::Clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending = QImage();
    }
    m_picture = QImage();
    update();
}

void CVideoArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_picture.isNull())
        return;
    // Keep the picture's proportions inside the area.
    const QSize fitted = m_picture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, m_picture);
}
