#pragma once

#include "common/CLS_BasePage.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QTimer>

class QLabel;
class QPushButton;

// The small window a page shows while a long operation runs: a spinning
// animation and one line of text. While it is visible the main window is
// disabled; Escape stops the operation (the owner is told at once and the
// stop flag stays set until the dialog is shown again). It is a window of its
// own, not a child of the owner, so disabling the main window leaves it usable.
// Its Stop button does what Escape does.
class CLS_StartBatchSet : public CLS_BasePage {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 202;
    static constexpr int kFrameCount = 8;
    static constexpr int kFrameSize = 60;
    static constexpr int kFrameIntervalMs = 180;

    explicit CLS_StartBatchSet(CLS_BasePage* owner);

    // 0, or -1 when either text is missing (a null text); then nothing changes.
    // Clears the count line.
    int SetTexts(const QString& caption, const QString& text);
    // The count line: "device n of m" of a run.
    void SetCount(int current, int total);
    QString CountText() const;
    bool StopFlag() const { return m_stopFlag; }
    void SetStopFlag(bool stop) { m_stopFlag = stop; }
    int FrameIndex() const { return m_frameIndex; }
    bool IsAnimating() const { return m_timer.isActive(); }
    QRect PictureRect() const { return m_pictureRect; }
    const QPixmap& Strip() const { return m_strip; }

    void RefreshTexts(int languageFlag) override;
    void ApplyTexts() override;

    // Shows the window as a notice only: the main window stays usable, and the
    // page ends the notice when one of its buttons is pressed, so a press made
    // while the list refreshes is not lost. show() blocks the main window.
    void ShowNotice();

    // The cancel command (Escape, button 2).
    void Cancel();
    void AdvanceFrame();

signals:
    // Sent to the owner when the user stops the operation.
    void stopRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* MainWindow() const;
    void SetMainWindowEnabled(bool enabled);
    // Wide enough that the window manager shows the whole title.
    void FitTitle();

    QPointer<CLS_BasePage> m_owner;
    QPixmap m_strip;
    QRect m_pictureRect;
    QTimer m_timer;
    int m_frameIndex = 0;
    bool m_stopFlag = false;
    bool m_blocksMainWindow = true; // until hidden: false while shown by ShowNotice
    QWidget* m_picture = nullptr;
    QLabel* m_message = nullptr;
    QLabel* m_count = nullptr;
    QPushButton* m_stopButton = nullptr;
};
