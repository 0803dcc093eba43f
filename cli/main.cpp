#include "cli/CliCommands.h"
#include "cli/CliRequest.h"
#include "cli/DeviceAddress.h"
#include "cli/PasswordSource.h"
#include "cli/SessionEvents.h"
#include "common/LanguageManager.h"
#include "common/OperationLog.h"
#include "devices/CredentialStore.h"
#include "devices/DeviceAccess.h"
#include "devices/RememberedCredentials.h"
#include "devices/OnvifProtocol.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <mutex>

namespace {

constexpr const char* kPasswordVariable = "QUELLMARK_PASSWORD";

QStringList OperandsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void Print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

int UsageError(const QString& why)
{
    Print(stderr, QStringLiteral("quellmark-cli: %1\nTry 'quellmark-cli --help'.\n").arg(why));
    return kExitUsage;
}

// The DEVICE operands with "-" replaced by the lines of standard input.
QStringList ExpandDevices(const QStringList& devices)
{
    QStringList expanded;
    for (const QString& device : devices) {
        if (device != QLatin1String("-")) {
            expanded << device;
            continue;
        }
        QFile input;
        if (input.open(stdin, QIODevice::ReadOnly))
            expanded << ReadDeviceLines(input);
    }
    return expanded;
}

// The password the window remembered for the device in the desktop's secret
// store, by the device's address (the key of devices added by address). The
// store is read once, when the first device needs it.
std::optional<QString> StoredPassword(const DeviceTarget& target)
{
    static std::once_flag restored;
    std::call_once(restored, [] { RememberedCredentials::Instance().Restore(CredentialStore::Instance()); });
    const QString key = CredentialStore::KeyOf({}, target.address);
    if (!CredentialStore::Instance().HasOwn(key))
        return std::nullopt;
    return CredentialStore::Instance().For(key).password.ToQString();
}

std::optional<QString> PasswordFromEnvironment()
{
    if (!qEnvironmentVariableIsSet(kPasswordVariable))
        return std::nullopt;
    return qEnvironmentVariable(kPasswordVariable);
}

} // namespace

int main(int argc, char* argv[])
{
    const CliRequest request = CliRequest::Parse(OperandsOf(argc, argv));
    if (request.help) {
        Print(stdout, CliHelpText(request.command));
        return kExitDone;
    }
    if (request.version) {
        Print(stdout, CliVersionText());
        return kExitDone;
    }
    if (!request.error.isEmpty())
        return UsageError(request.error);

    // The event loop serves discovery's timers; the words are the window's,
    // in English.
    QCoreApplication app(argc, argv);
    LanguageManager::Instance().SetLanguage(kLangIdEnglish);
    // The result lines say what happened; the operation log keeps the
    // details in its file, as the window's does, instead of repeating them
    // on standard error.
    OperationLog::Instance().ModifyLogFlags(OperationLog::kToDebugger, OperationLog::kToFile);

    PasswordSource passwords;
    QString error;
    const bool reading = request.command != CliRequest::Command::Discover;
    if (reading && !passwords.Prepare({request.passwordFile, PasswordFromEnvironment(), &StoredPassword,
                                       [] { return PasswordSource::PromptOnTerminal(QStringLiteral("Password: ")); }},
                                      error))
        return UsageError(error);

    CliCommands commands(request, passwords, stdout, stderr);
    if (!reading)
        return commands.Discover();
    const QStringList devices = ExpandDevices(request.devices);
    DeviceAccess& access = DeviceAccess::Instance();
    access.SetOnvifProtocol(std::make_unique<OnvifProtocol>());
    if (access.Start({}, {&SessionEvents::DeliverNotice, {}}) != 0) {
        Print(stderr, QStringLiteral("quellmark-cli: the device client library cannot be loaded\n"));
        return kExitFailed;
    }
    const int status = commands.Run(devices);
    access.Stop();
    return status;
}
