/*
 * Puts every user prompt and desktop hand-off behind one switch. In normal mode each call runs the
 * real Qt box, chooser, desktop opener or detached process. In script mode it records an Asked
 * entry and returns the next queued answer instead. The script state is one function-local static
 * shared by all calls. SetScripted replaces it whole, so queues, history, hook and desktopOpens
 * start fresh whenever the mode is set. Queues are used front first, in the order the code asks.
 */
#include "common/Prompt.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QProcess>
#include <QUrl>

namespace {

// Answers are kept in three queues by kind, so a queued bool is never taken by a chooser or a
// dialog.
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
    // The hook runs only for messages and questions, and only after the entry is in history, so
    // History() already includes the prompt being shown.
    if (State().whileShown && (asked.kind == QStringLiteral("message") || asked.kind == QStringLiteral("question")))
        State().whileShown(asked);
}

void Record(const QString& kind, const QString& text, const QString& caption = {},
            QMessageBox::Icon icon = QMessageBox::NoIcon)
{
    Record({kind, text, caption, icon, {}, false});
}

// A box no narrower than the minimum: the platform sizes it by the text alone.
void KeepMinimumWidth(QMessageBox& box)
{
    // Adds a zero-height spacer of the minimum width in a new last row spanning every column. It
    // does nothing when the box's layout is not a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(Prompt::kMinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QString NextText()
{
    auto& texts = State().texts;
    // An empty queue answers with an empty text, which the choosers' callers take as cancel.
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
        // With no answer queued, a scripted question counts as Cancel.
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
    if (State().scripted) {
        Record(QStringLiteral("open"), title);
        return NextText();
    }
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString Prompt::SaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& suggested)
{
    if (State().scripted) {
        Record(QStringLiteral("save"), title);
        return NextText();
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

QString Prompt::FolderName(QWidget* parent, const QString& title)
{
    if (State().scripted) {
        Record(QStringLiteral("folder"), title);
        return NextText();
    }
    return QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
}

bool Prompt::Dialog(QDialog& dialog)
{
    if (State().scripted) {
        Record(QStringLiteral("dialog"), dialog.windowTitle());
        auto& answers = State().dialogAnswers;
        // Preset to Rejected, so an answer that fills fields but presses no button reads as
        // cancelled. The answer is moved out and popped before it runs, so it may queue further
        // answers.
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
        // Scripted URL opens and program starts succeed or fail together, as desktopOpens says.
        return State().desktopOpens;
    }
    return QDesktopServices::openUrl(QUrl(url));
}

bool Prompt::StartProgram(const QString& program, const QStringList& arguments)
{
    if (State().scripted) {
        // Recorded as the program and its arguments joined by single spaces, for example "viewer
        // -a b".
        Record(QStringLiteral("process"), (QStringList{program} + arguments).join(u' '));
        return State().desktopOpens;
    }
    return QProcess::startDetached(program, arguments);
}

void Prompt::SetScripted(bool scripted)
{
    // Clears everything, not just the flag. Switching script mode off also drops queued answers,
    // history and the hook.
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
    // The text of the most recent recorded prompt of any kind; empty when there is no history.
    return State().history.empty() ? QString() : State().history.back().text;
}
