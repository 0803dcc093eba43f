#pragma once

#include "DevLinkSDK.h"

#include <QImage>
#include <QWidget>

#include <mutex>

// The live video area of the camera sub-page. The device library decodes on
// its own thread and calls present() there: the picture is copied at once,
// kept as the one pending picture and the GUI thread is asked to show it;
// only the GUI thread paints. Pictures that arrive while one is still
// pending replace it, so a busy GUI drops frames instead of queueing them.
class CVideoArea : public QWidget {
    Q_OBJECT
public:
    explicit CVideoArea(QWidget* parent);

    // The window handed to DevLink_StartPlay; valid as long as this widget.
    DevLinkVideoWindow* Window() { return &m_window; }
    // Back to black (no connection).
    void Clear();
    // The picture shown now (null when none); GUI thread.
    const QImage& Picture() const { return m_picture; }
    // Pictures taken over by the GUI thread since the widget was made.
    int ShownCount() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void Present(void* context, const uint8_t* pixels, int width, int height, int stride);
    void TakePending();

    DevLinkVideoWindow m_window{};
    std::mutex m_mutex;
    QImage m_pending; // under m_mutex
    bool m_posted = false;
    QImage m_picture;
    int m_shown = 0;
};
