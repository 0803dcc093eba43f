#include "common/Prompt.h"

#include "common/AppSettings.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

namespace {

struct ScriptState {
    bool scripted = false;
    std::deque<bool> answers;
    std::deque<QString> texts;
    std::deque<std::function<void(QDialog&)>> dialogAnswers;
    std::deque<Prompt::Asked> history;
    bool desktopOpens = true;
    std::function<void(const Prompt::Asked&)> whileShown;
};

ScriptState& State()
{
    static ScriptState state;
    return state;
}

void Record(const Prompt::Asked& asked)
{
    State().history.push_back(asked);
    if (State().whileShown && (asked.kind == QStringLiteral("message") || asked.kind == QStringLiteral("question")))
        State().whileShown(asked);
}

void Record(const QString& kind, const QString& text, const QString& caption = {},
            QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    Record({kind, text, caption, icon, {}, false});
}

// Each kind of file a chooser looks for (its filter's patterns) starts in the
// folder the last choice of that kind came from, in this run or an earlier one.
QString FolderKey(const QString& kind, const QString& filter)
{
    static const QRegularExpression patterns(QStringLiteral(R"(\(([^)]*)\))"));
    QStringList found;
    for (const QRegularExpressionMatch& match : patterns.globalMatch(filter))
        found << match.captured(1).simplified();
    return QStringLiteral("FileDialogs/") + kind + QStringLiteral(" ") + found.join(u' ');
}

QString RememberedFolder(const QString& key)
{
    const QString folder = AppSettings::Value(key).toString();
    return QFileInfo(folder).isDir() ? folder : QString();
}

// The chosen path unchanged; its folder remembered when there was a choice.
QString Remember(const QString& key, const QString& chosen, bool isFolder)
{
    if (!chosen.isEmpty())
        AppSettings::SetValue(key, isFolder ? chosen : QFileInfo(chosen).absolutePath());
    return chosen;
}

// A suggested bare file name goes into the remembered folder.
QString StartPath(const QString& key, const QString& suggested)
{
    const QString folder = RememberedFolder(key);
    if (suggested.isEmpty() || folder.isEmpty())
        return suggested.isEmpty() ? folder : suggested;
    return QFileInfo(suggested).isAbsolute() ? suggested : QDir(folder).filePath(suggested);
}

// A box no narrower than the minimum: the platform sizes it by the text alone.
void KeepMinimumWidth(QMessageBox& box)
{
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Prompt::kMinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QString NextText()
{
    auto& texts = State().texts;
    if (texts.empty())
        return {};
    QString t = texts.front();
    texts.pop_front();
    return t;
}

} // namespace

void Prompt::Message(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon, bool topmost)
{
    if (State().scripted) {
        Record(QStringLiteral("message"), text, caption, icon);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    KeepMinimumWidth(box);
    if (topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool Prompt::Question(QWidget* parent, const QString& text, const QString& caption, QMessageBox::Icon icon,
                      const QuestionOptions& options)
{
    if (State().scripted) {
        Record({QStringLiteral("question"), text, caption, icon, options.details, options.cancelIsDefault});
        auto& answers = State().answers;
        if (answers.empty())
            return false;
        const bool ok = answers.front();
        answers.pop_front();
        return ok;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    KeepMinimumWidth(box);
    box.setDetailedText(options.details);
    box.setDefaultButton(options.cancelIsDefault ? QMessageBox::Cancel : QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

QString Prompt::OpenFileName(QWidget* parent, const QString& title, const QString& filter, const QString& folder)
{
    const QString key = FolderKey(QStringLiteral("open"), filter);
    const QString start = folder.isEmpty() ? RememberedFolder(key) : folder;
    if (State().scripted) {
        Record({QStringLiteral("open"), title, {}, QMessageBox::NoIcon, {}, false, start});
        return Remember(key, NextText(), false);
    }
    return Remember(key, QFileDialog::getOpenFileName(parent, title, start, filter), false);
}

QString Prompt::SaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& suggested)
{
    const QString key = FolderKey(QStringLiteral("save"), filter);
    const QString start = StartPath(key, suggested);
    if (State().scripted) {
        Record({QStringLiteral("save"), title, {}, QMessageBox::NoIcon, {}, false, start});
        return Remember(key, NextText(), false);
    }
    return Remember(key, QFileDialog::getSaveFileName(parent, title, start, filter), false);
}

QString Prompt::FolderName(QWidget* parent, const QString& title)
{
    const QString key = FolderKey(QStringLiteral("folder"), {});
    const QString start = RememberedFolder(key);
    if (State().scripted) {
        Record({QStringLiteral("folder"), title, {}, QMessageBox::NoIcon, {}, false, start});
        return Remember(key, NextText(), true);
    }
    return Remember(key, QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly), true);
}

bool Prompt::Dialog(QDialog& dialog)
{
    if (State().scripted) {
        Record(QStringLiteral("dialog"), dialog.windowTitle());
        auto& answers = State().dialogAnswers;
        dialog.setResult(QDialog::Rejected);
        if (answers.empty())
            return false;
        const auto answer = std::move(answers.front());
        answers.pop_front();
        answer(dialog);
        return dialog.result() == QDialog::Accepted;
    }
    return dialog.exec() == QDialog::Accepted;
}

bool Prompt::OpenUrl(const QString& url)
{
    if (State().scripted) {
        Record(QStringLiteral("url"), url);
        return State().desktopOpens;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

bool Prompt::StartProgram(const QString& program, const QStringList& arguments)
{
    if (State().scripted) {
        Record(QStringLiteral("process"), (QStringList{program} + arguments).join(u' '));
        return State().desktopOpens;
    }
    return QProcess::startDetached(program, arguments);
}

void Prompt::SetScripted(bool scripted)
{
    State() = ScriptState{};
    State().scripted = scripted;
}

bool Prompt::IsScripted()
{
    return State().scripted;
}

void Prompt::QueueAnswer(bool ok)
{
    State().answers.push_back(ok);
}

void Prompt::QueueAnswer(const QString& text)
{
    State().texts.push_back(text);
}

void Prompt::QueueDialogAnswer(std::function<void(QDialog& dialog)> answer)
{
    State().dialogAnswers.push_back(std::move(answer));
}

void Prompt::SetDesktopOpens(bool opens)
{
    State().desktopOpens = opens;
}

void Prompt::SetWhileShown(std::function<void(const Asked&)> whileShown)
{
    State().whileShown = std::move(whileShown);
}

const std::deque<Prompt::Asked>& Prompt::History()
{
    return State().history;
}

void Prompt::ClearHistory()
{
    State().history.clear();
}

QString Prompt::LastText()
{
    return State().history.empty() ? QString() : State().history.back().text;
}
