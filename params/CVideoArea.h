#pragma once

#include "devices/DeviceSettings.h"

#include <QImage>
#include <QWidget>

#include <mutex>

// The live video area of the camera sub-page. The device library decodes on
// its own thread and calls the sink's present() there: the picture is copied at once
// into a buffer of this area's own, which becomes the one pending picture,
// and the GUI thread is asked to show it; only the GUI thread paints.
// Pictures that arrive while one is still pending replace it, so a busy GUI
// drops frames instead of queueing them. Three buffers take turns (being
// written, pending, shown), so no picture allocates memory once the size
// settles. The library is told the area's size (SizeChanged): a picture
// that already fits is painted as it is, anything else is scaled here.
class CVideoArea : public QWidget {
    Q_OBJECT
public:
    explicit CVideoArea(QWidget* parent);

    // Where the device door presents pictures; valid as long as this widget.
    VideoSink Sink() { return {this, &CVideoArea::Present}; }
    // Back to black (no connection).
    void Clear();
    // The picture shown now (null when none); GUI thread.
    const QImage& Picture() const { return m_picture; }
    // Pictures taken over by the GUI thread since the widget was made.
    int ShownCount() const { return m_shown; }
    // The size in device pixels that pictures should fit into.
    QSize PictureSize() const;

signals:
    // The area's size changed: the device is to be told PictureSize().
    void SizeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static void Present(void* context, const unsigned char* pixels, int width, int height, int stride);
    void Store(const unsigned char* pixels, int width, int height, int stride);
    void TakePending();
    // The size the picture is painted at (logical pixels).
    QSize PaintedSize() const;

    QImage m_writing; // the library's thread only
    std::mutex m_mutex;
    QImage m_pending;      // under m_mutex
    bool m_fresh = false;  // under m_mutex: m_pending holds a picture not shown yet
    bool m_posted = false; // under m_mutex
    QImage m_picture;
    int m_shown = 0;
};
