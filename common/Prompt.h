#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

class QDialog;
class QWidget;

// The one way the program asks the user something or hands work to the
// desktop: message boxes, questions, file and folder choosers, opening a URL
// or file, starting a program. Tests switch on the script mode, queue the
// answers and read what was asked; nothing modal then runs.
// How a question is put: a long list goes to the details, and a question
// whose change cannot be undone makes Cancel the default button.
struct PromptQuestionOptions {
    QString details;
    bool cancelIsDefault = false;
};

class Prompt {
public:
    struct Asked {
        QString kind; // "message", "question", "open", "save", "folder", "url", "process", "dialog"
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon; // of messages and questions
        QString details;                              // of questions: the text behind "Show Details..."
        bool cancelIsDefault = false;                 // of questions: Enter cancels
    };
    using QuestionOptions = PromptQuestionOptions;
    // Message boxes are at least this wide, so a short text does not cut the caption.
    static constexpr int kMinimumBoxWidth = 320;

    // An information/warning box with OK; failures and refusals take the warning icon.
    static void Message(QWidget* parent, const QString& text, const QString& caption,
                        QMessageBox::Icon icon = QMessageBox::Information, bool topmost = false);
    // OK/Cancel question; true for OK.
    static bool Question(QWidget* parent, const QString& text, const QString& caption,
                         QMessageBox::Icon icon = QMessageBox::Question, const QuestionOptions& options = {});
    // Empty when cancelled.
    static QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                const QString& folder = {});
    static QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                const QString& suggested = {});
    static QString FolderName(QWidget* parent, const QString& title);
    // Runs one of the program's own dialogs modally; true when it was
    // accepted. Scripted: the next queued dialog answer fills it in and
    // presses its buttons; with none queued it is cancelled.
    static bool Dialog(QDialog& dialog);
    // Opens a URL with the desktop's opener.
    static bool OpenUrl(const QString& url);
    // Starts a program with an argument list (never a shell string).
    static bool StartProgram(const QString& program, const QStringList& arguments);

    // --- test seam ---
    static void SetScripted(bool scripted);
    static bool IsScripted();
    // Next answers: bool for questions, text for choosers (empty = cancel).
    static void QueueAnswer(bool ok);
    static void QueueAnswer(const QString& text);
    static void QueueDialogAnswer(std::function<void(QDialog& dialog)> answer);
    // Whether the desktop manages to open URLs and start programs (default yes).
    static void SetDesktopOpens(bool opens);
    // Runs after each scripted message or question is recorded, as if while
    // the user reads the box: events the real modal loop would deliver.
    static void SetWhileShown(std::function<void(const Asked&)> whileShown);
    static const std::deque<Asked>& History();
    static void ClearHistory();
    static QString LastText();
};
