/*
 * Builds and drives the progress window. A hidden placeholder widget reserves a square, and
 * paintEvent draws one frame of a horizontal strip image there. A timer that starts on show and
 * stops on hide advances the frame index. When shown, the window centres itself over the owner's
 * top-level window and disables that window, unless ShowNotice cleared the blocking flag;
 * hideEvent re-enables the window and restores the flag. Cancel stops the animation, signals the
 * owner if it still exists, hides the window and sets the stop flag, which the next show clears.
 */
#include "batch/CLS_StartBatchSet.h"

#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr unsigned kTxtCountOf = 4621;

// The strip with its white pixels made transparent.
QPixmap LoadStrip()
{
    QImage image(QStringLiteral(":/res/progress_strip.png"));
    // Converting to ARGB32 gives every pixel a 32-bit QRgb with an alpha byte, so each scan line
    // can be cast and edited in place.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A pixel whose red, green and blue bytes are all 0xFF counts as white whatever its alpha;
        // writing 0 makes it fully transparent.
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFFu) == 0x00FFFFFFu)
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

} // namespace

// With no parent widget the dialog is a top-level window; the owner is held only in a QPointer,
// which becomes null if the owner is destroyed.
CLS_StartBatchSet::CLS_StartBatchSet(CLS_BasePage* owner) : CLS_BasePage(kTemplateId, nullptr), m_owner(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setObjectName(QString::number(kTemplateId));
    m_strip = LoadStrip();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    m_picture = new QWidget(this);
    SetControlId(m_picture, 1119);
    m_picture->setFixedSize(kFrameSize, kFrameSize);
    // Keeping its size while hidden lets the placeholder still take its kFrameSize square in the
    // layout, so resizeEvent can read a real geometry for the frame.
    QSizePolicy keep = m_picture->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_picture->setSizePolicy(keep);
    m_picture->hide(); // marks the place only; the dialog draws the frame there
    layout->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_message = new QLabel(this);
    SetControlId(m_message, 1120);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setMinimumWidth(260);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    m_count = new QLabel(this);
    SetControlId(m_count, 1121);
    m_count->setAlignment(Qt::AlignCenter);
    m_count->hide();
    layout->addWidget(m_count);
    m_stopButton = new QPushButton(this);
    SetControlId(m_stopButton, 2);
    m_stopButton->setAutoDefault(false);
    connect(m_stopButton, &QPushButton::clicked, this, &CLS_StartBatchSet::Cancel);
    layout->addWidget(m_stopButton, 0, Qt::AlignHCenter);

    // The timer is only configured here; showEvent starts it and hideEvent and Cancel stop it.
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CLS_StartBatchSet::AdvanceFrame);
    m_message->setText(GetText(40068));
    ApplyTexts();
}

int CLS_StartBatchSet::SetTexts(const QString& caption, const QString& text)
{
    // Only a null string counts as missing; an empty but non-null text is accepted and shown.
    if (caption.isNull() || text.isNull())
        return -1;
    setWindowTitle(caption);
    m_message->setText(text);
    m_count->clear();
    m_count->hide();
    return 0;
}

void CLS_StartBatchSet::SetCount(int current, int total)
{
    // The looked-up text is filled by two arg calls, current first and total second, so
    // SetCount(3, 16) supplies 3 and then 16.
    m_count->setText(GetText(kTxtCountOf).arg(current).arg(total));
    m_count->show();
}

QString CLS_StartBatchSet::CountText() const
{
    // A hidden count line reads as a null string even if the label still holds text.
    return m_count->isHidden() ? QString() : m_count->text();
}

void CLS_StartBatchSet::FitTitle()
{
    // Room for the title beside the window manager's buttons and margins.
    constexpr int kTitleBarExtra = 140;
    // The title is measured with the application font registered for QMdiSubWindowTitleBar; a
    // 200-pixel title with a 300-pixel size hint gives a minimum width of max(300, 340) = 340.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    setMinimumWidth(qMax(minimumSizeHint().width(), titleWidth + kTitleBarExtra));
}

void CLS_StartBatchSet::RefreshTexts(int)
{
    ApplyTexts();
}

void CLS_StartBatchSet::ApplyTexts()
{
    m_stopButton->setText(GetText(2018));
}

void CLS_StartBatchSet::Cancel()
{
    m_timer.stop();
    if (m_owner)
        emit stopRequested();
    hide();
    m_stopFlag = true;
}

void CLS_StartBatchSet::ShowNotice()
{
    // This only affects the coming showEvent; hideEvent sets the flag back to true, so a later
    // plain show() blocks the main window again.
    m_blocksMainWindow = false;
    show();
}

void CLS_StartBatchSet::AdvanceFrame()
{
    // Frames run 0 to kFrameCount - 1 and wrap to 0; only the picture rectangle is repainted.
    m_frameIndex = (m_frameIndex + 1) % kFrameCount;
    update(m_pictureRect);
}

QWidget* CLS_StartBatchSet::MainWindow() const
{
    return m_owner ? m_owner->window() : nullptr;
}

void CLS_StartBatchSet::SetMainWindowEnabled(bool enabled)
{
    if (QWidget* main = MainWindow())
        main->setEnabled(enabled);
}

void CLS_StartBatchSet::showEvent(QShowEvent* event)
{
    CLS_BasePage::showEvent(event); // refreshes the texts
    m_timer.start();
    if (QWidget* main = MainWindow()) {
        // The transient parent links the dialog to the main window for the window manager without
        // making it a child widget.
        if (windowHandle() && main->windowHandle())
            windowHandle()->setTransientParent(main->windowHandle());
        // Fitting the title first lets the new minimum width count in adjustSize; the window is
        // then centred on the main window's geometry.
        FitTitle();
        adjustSize();
        move(main->geometry().center() - rect().center());
    }
    if (m_blocksMainWindow)
        SetMainWindowEnabled(false);
    // Each showing starts with the flag cleared, so StopFlag reports only a stop made during the
    // current showing.
    m_stopFlag = false;
}

void CLS_StartBatchSet::hideEvent(QHideEvent* event)
{
    m_timer.stop();
    // Re-enabling happens even after a ShowNotice showing that never disabled the main window.
    SetMainWindowEnabled(true);
    m_blocksMainWindow = true;
    CLS_BasePage::hideEvent(event);
}

void CLS_StartBatchSet::resizeEvent(QResizeEvent* event)
{
    CLS_BasePage::resizeEvent(event);
    // The placeholder's geometry after layout tells paintEvent where to draw; it stays empty until
    // the first resize.
    m_pictureRect = m_picture->geometry();
}

void CLS_StartBatchSet::paintEvent(QPaintEvent* event)
{
    CLS_BasePage::paintEvent(event);
    QPainter painter(this);
    // Before any resize the frame is drawn at the top-left corner; frame n is read from x = n*60
    // in the strip, so frame 3 comes from x 180 to 239.
    const QPoint at = m_pictureRect.isEmpty() ? QPoint(0, 0) : m_pictureRect.topLeft();
    painter.drawPixmap(QRect(at, QSize(kFrameSize, kFrameSize)), m_strip,
                       QRect(m_frameIndex * kFrameSize, 0, kFrameSize, kFrameSize));
}

void CLS_StartBatchSet::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        Cancel();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        hide(); // OK: closes without a stop request
        break;
    default:
        // Other keys return here, so this handler does not accept them.
        CLS_BasePage::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CLS_StartBatchSet::closeEvent(QCloseEvent* event)
{
    event->ignore(); // the close box does nothing
}
