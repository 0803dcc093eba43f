// The credentials dialog and the prompter that asks it: a text too long for
// the wire is refused in the dialog (nothing taken, the dialog stays), one
// dialog at a time however many devices refuse, the entered credentials
// become the device's own, and "remember" reaches the secret store.
#include "common/CommonUiFun.h"
#include "common/CredentialsDialog.h"
#include "common/LanguageManager.h"
#include "common/Prompt.h"
#include "devices/CredentialStore.h"
#include "devices/RememberedCredentials.h"
#include "discovery/CredentialPrompter.h"
#include "support/MemorySecretStore.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Fills the dialog and presses OK.
void Enter(QDialog& dialog, const QString& user, const QString& password, bool remember)
{
    FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditUserName)->setText(user);
    FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->setText(password);
    FindControl<QCheckBox>(&dialog, CredentialsDialog::kChkRemember)->setChecked(remember);
    dialog.accept();
}

class CredentialPrompterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ApplyLanguageChoice(kLanguageEnglish);
        Prompt::SetScripted(true);
        RememberedCredentials::Instance().SetStore(std::make_unique<MemorySecretStore>(kept));
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        RememberedCredentials::Instance().SetStore(nullptr);
        CredentialStore::Instance().ForgetAllOwn();
    }

    MemorySecretStore::Entries kept;
    QWidget parent;
};

} // namespace

TEST_F(CredentialPrompterTest, TheDialogRefusesATooLongPasswordAndKeepsNothing)
{
    const struct {
        const char* name;
        QString user;
        QString password;
        bool accepted;
        QString refusal;
    } cases[] = {
        {"63 bytes", QStringLiteral("Admin"), QString(63, u'p'), true, QString()},
        {"64 bytes", QStringLiteral("Admin"), QString(63, u'p') + QChar(0xE9), false, GetText(47005)},
        {"user name of 32 bytes", QString(32, u'u'), QStringLiteral("pw"), false, GetText(47006)},
    };
    for (const auto& c : cases) {
        CredentialsDialog dialog(&parent, QStringLiteral("10.0.0.5"), GetText(47001), QStringLiteral("Admin"), false);
        Enter(dialog, c.user, c.password, false);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.name;
        auto* refusal = FindControl<QLabel>(&dialog, CredentialsDialog::kLblRefusal);
        EXPECT_EQ(refusal->isVisibleTo(&dialog), !c.accepted) << c.name;
        EXPECT_EQ(c.accepted ? QString() : refusal->text(), c.refusal) << c.name;
        EXPECT_EQ(dialog.TakePassword(), c.accepted ? c.password : QString()) << c.name;
        EXPECT_TRUE(FindControl<QLineEdit>(&dialog, CredentialsDialog::kEditPassword)->text().isEmpty() || !c.accepted)
            << c.name << ": the field is cleared once the dialog closes";
    }
}

TEST_F(CredentialPrompterTest, EachRefusingDeviceIsAskedOnceInTurnAndGetsItsOwnCredentials)
{
    CredentialPrompter prompter(&parent);
    QStringList retried;
    const QString camera = QStringLiteral("02:51:4D:00:13:0A");
    const QString recorder = QStringLiteral("10.0.0.9");
    // The first dialog: while it is open, the second device refuses, and the
    // first refuses again; neither opens a dialog of its own now.
    Prompt::QueueDialogAnswer([&](QDialog& dialog) {
        prompter.Offer(recorder, recorder, GetText(47001), [&] { retried << recorder; });
        prompter.Offer(camera, camera, GetText(47001), [&] { retried << camera; });
        Enter(dialog, QStringLiteral("installer"), QStringLiteral("cam-secret"), true);
    });
    Prompt::QueueDialogAnswer([](QDialog& dialog) { dialog.reject(); }); // the recorder: cancelled
    prompter.Offer(camera, camera, GetText(47001), [&] { retried << camera; });
    EXPECT_EQ(retried, QStringList{camera});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.IsAsking() && Prompt::History().size() == 2; }, 2000));
    EXPECT_EQ(retried, QStringList{camera}); // a cancelled dialog retries nothing

    const DeviceCredential own = CredentialStore::Instance().For(camera);
    EXPECT_EQ(own.userName, QStringLiteral("installer"));
    EXPECT_EQ(own.password.Utf8(), "cam-secret");
    EXPECT_FALSE(CredentialStore::Instance().HasOwn(recorder));
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_EQ(kept.count(camera), 1u); // remembered: ticked
    EXPECT_EQ(kept[camera].credential.password.Utf8(), "cam-secret");
}
