// The video key dialog and the network test window. The ping goes to
// 127.0.0.1 only; run the tests in a network namespace of their own.
#include "common/CommonUiFun.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "params/CLS_Decrypt.h"
#include "params/CLS_PingWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Uses English texts so titles and messages compare as literals, and scripted prompts so no box
// blocks a test.
class DecryptAndPing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyLanguageChoice(kLanguageEnglish);
        Prompt::SetScripted(true);
        Prompt::ClearHistory();
    }
};

// Pumps events in 20 ms slices until the condition holds or the deadline passes; done() is asked
// once more, so a condition met right at expiry still counts.
bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer until(ms);
    while (!done() && !until.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace

TEST_F(DecryptAndPing, KeyDialogMasksTheKeyAndShowsTheAddressReadOnly)
{
    CLS_Decrypt dialog(nullptr);
    dialog.SetServerIp(QStringLiteral("127.0.0.11"));
    dialog.show();
    auto* ip = FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditServerIp);
    auto* key = FindControl<QLineEdit>(&dialog, CLS_Decrypt::kEditKey);
    EXPECT_EQ(ip->text(), "127.0.0.11");
    EXPECT_TRUE(ip->isReadOnly());
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.windowTitle(), "Video Decrypt");
    EXPECT_EQ(FindControl<QPushButton>(&dialog, CLS_Decrypt::kButtonConfirm)->text(), "Confirm");

    const struct {
        const char* key;
        bool accepted;
    } cases[] = {{"", true}, {"0123456789abcdef", true}, {"0123456789abcdefg", false}, {"密钥密钥密钥", false}};
    for (const auto& c : cases) {
        // The result is reset before each Confirm, so an earlier acceptance cannot carry over to
        // the next case.
        dialog.setResult(QDialog::Rejected);
        key->setText(QString::fromUtf8(c.key));
        dialog.Confirm();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.key;
        if (c.accepted)
            EXPECT_EQ(dialog.Key(), QString::fromUtf8(c.key));
        else
            EXPECT_EQ(Prompt::LastText(), "The key can have at most 16 characters.");
    }
}

TEST_F(DecryptAndPing, PingTakesOnlyADottedAddressAsOneArgument)
{
    // The address is always the last, single argument, after -s 1460.
    EXPECT_EQ(CLS_PingWindow::Arguments(QStringLiteral("127.0.0.1")), (QStringList{"-s", "1460", "127.0.0.1"}));
    // A trailing option, a bare option, three parts, an octet over 255, a leading zero, a host
    // name and an empty string are each refused, and no process starts.
    for (const char* bad : {"127.0.0.1 -f", "-f", "127.0.0", "127.0.0.256", "127.0.0.01", "localhost", ""}) {
        CLS_PingWindow window(nullptr);
        EXPECT_FALSE(window.Start(QString::fromLatin1(bad))) << bad;
        EXPECT_FALSE(window.IsRunning());
    }
}

TEST_F(DecryptAndPing, PingShowsLinesAndASummaryAndStopsWhenClosed)
{
    // A QPointer, because the window deletes itself when closed and a raw pointer would then
    // dangle.
    QPointer<CLS_PingWindow> window = new CLS_PingWindow(nullptr);
    ASSERT_TRUE(window->Start(QStringLiteral("127.0.0.1")));
    window->show();
    // Waits up to 10 s for two replies and prints the output on failure.
    ASSERT_TRUE(WaitUntil([&] { return window->Stats().Received() >= 2; }, 10000))
        << window->OutputText().toStdString();
    EXPECT_TRUE(window->OutputText().contains("icmp_seq=1"));
    EXPECT_TRUE(window->SummaryText().startsWith("Sent: ")) << window->SummaryText().toStdString();
    EXPECT_TRUE(window->SummaryText().contains("Lost: 0%"));
    EXPECT_TRUE(window->SummaryText().contains("ms"));
    // The pid is taken before closing, so the process can still be checked after the window is
    // gone.
    const qint64 pid = window->ProcessId();
    ASSERT_GT(pid, 0);
    window->close();
    EXPECT_TRUE(WaitUntil([&] { return window.isNull(); }, 2000)) << "the window goes when closed";
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The ping process is gone (reaped by QProcess), not left running.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}
