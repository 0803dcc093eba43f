/*
 * Loads the English and Chinese text tables from resources once, in the singleton's constructor.
 * Texts are looked up by number in the table of the current language id, which is held atomically.
 * ApplyLanguageChoice sets that id, the default QLocale and Qt's own translation. The start
 * language is a process-wide atomic flag, where -1 lets the desktop locale decide.
 */
#include "common/LanguageManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QString Unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else if (next == u't')
            out += u'\t';
        else
            out += next;
    }
    return out;
}

QHash<unsigned, QString> LoadTable(const QString& resource)
{
    QHash<unsigned, QString> table;
    QFile file(resource);
    // A missing resource leaves the table empty, so HasTable reports false. The bad-line number
    // from ParseTable is not used, so entries read before a bad line still count.
    if (file.open(QIODevice::ReadOnly))
        LanguageManager::ParseTable(file.readAll(), table);
    return table;
}

} // namespace

LanguageManager& LanguageManager::Instance()
{
    static LanguageManager manager;
    return manager;
}

LanguageManager::LanguageManager()
{
    m_tables.insert(kLangIdEnglish, LoadTable(QStringLiteral(":/texts/texts_1033.tsv")));
    m_tables.insert(kLangIdChinese, LoadTable(QStringLiteral(":/texts/texts_2052.tsv")));
}

int LanguageManager::ParseTable(const QByteArray& data, QHash<unsigned, QString>& table)
{
    const QString text = QString::fromUtf8(data);
    int lineNumber = 0;
    // Blank and # lines count toward the line number too, so the returned number points at the
    // real line of the file.
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        bool ok = false;
        const unsigned number = tab > 0 ? line.left(tab).toUInt(&ok) : 0;
        // Entries inserted before the bad line stay in the table.
        if (!ok || number > 0xFFFF)
            return lineNumber;
        table.insert(number, Unescape(line.mid(tab + 1)));
    }
    return 0;
}

QString LanguageManager::GetText(unsigned number) const
{
    const auto table = m_tables.constFind(m_languageId.load());
    if (table == m_tables.constEnd())
        return {};
    return table->value(number);
}

void LanguageManager::SetLanguage(std::uint16_t languageId)
{
    m_languageId.store(languageId);
}

bool LanguageManager::HasTable(std::uint16_t languageId) const
{
    return !m_tables.value(languageId).isEmpty();
}

QString GetText(unsigned number)
{
    return LanguageManager::Instance().GetText(number);
}

void ApplyLanguageChoice(int languageFlag)
{
    // Any flag other than English selects Chinese.
    const std::uint16_t id = languageFlag == kLanguageEnglish ? kLangIdEnglish : kLangIdChinese;
    LanguageManager::Instance().SetLanguage(id);
    // The thread's UI language follows the choice, so Qt's own texts and
    // number formats match what the tables show.
    QLocale::setDefault(QLocale(id == kLangIdEnglish ? QLocale::English : QLocale::Chinese,
                                id == kLangIdEnglish ? QLocale::UnitedStates : QLocale::China));
    InstallQtTranslation(id);
}

// Qt's own buttons and file dialogs speak the chosen language too, from the
// translations the distribution ships (qt6-translations-l10n).
void InstallQtTranslation(std::uint16_t languageId)
{
    static QTranslator qtTexts;
    if (!QCoreApplication::instance())
        return;
    // Removed first, so switching to English leaves Qt's built-in English, and a failed load
    // leaves no earlier translation installed.
    QCoreApplication::removeTranslator(&qtTexts);
    if (languageId == kLangIdEnglish)
        return;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
}

// The platform has no pre-Vista versions; the thread locale path is never taken.
bool IsOsBeforeVista()
{
    return false;
}

namespace {

std::atomic<int> s_startLanguage{-1};

} // namespace

int LanguageFlagForLocale(const QString& localeName)
{
    // Takes the part before the first '_', '-' or '.'. For example, zh-TW.UTF-8 gives zh,
    // en_US.UTF-8 gives en, and an empty name falls to English.
    const QString language = localeName.section(u'_', 0, 0).section(u'-', 0, 0).section(u'.', 0, 0);
    return language.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0 ? kLanguageChinese : kLanguageEnglish;
}

void SetStartLanguage(int languageFlag)
{
    // Any value other than the two flags stores -1, which hands the choice back to the desktop
    // locale.
    s_startLanguage.store(languageFlag == kLanguageChinese || languageFlag == kLanguageEnglish ? languageFlag : -1);
}

int GetStartLanguageFlag()
{
    const int chosen = s_startLanguage.load();
    return chosen >= 0 ? chosen : LanguageFlagForLocale(QLocale::system().name());
}
