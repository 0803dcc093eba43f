#pragma once

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>

// Language flags used across the program: 0 Chinese, 1 English.
enum LanguageFlag { kLanguageChinese = 0, kLanguageEnglish = 1 };
inline constexpr std::uint16_t kLangIdEnglish = 1033;
inline constexpr std::uint16_t kLangIdChinese = 2052;

// Holds the current language and the two UI text tables (built into the
// program from res/). Texts are looked up by number; a missing number gives
// the empty text, never the other language's.
class LanguageManager {
public:
    static LanguageManager& Instance();

    QString GetText(unsigned number) const;
    void SetLanguage(std::uint16_t languageId);
    std::uint16_t Language() const { return m_languageId.load(); }
    bool HasTable(std::uint16_t languageId) const;

    // Parses one table in the "number<TAB>text" line format; returns the line
    // number of the first bad line, or 0 when all lines were good.
    static int ParseTable(const QByteArray& data, QHash<unsigned, QString>& table);

private:
    LanguageManager();
    std::atomic<std::uint16_t> m_languageId{kLangIdChinese};
    QHash<std::uint16_t, QHash<unsigned, QString>> m_tables;
};

QString GetText(unsigned number);
void ApplyLanguageChoice(int languageFlag);
// Loads Qt's own translation for a language (none for English) into the
// running application.
void InstallQtTranslation(std::uint16_t languageId);
bool IsOsBeforeVista();
// The language the program starts in: the one given by SetStartLanguage, or
// else the desktop's (LanguageFlagForLocale of the system locale).
int GetStartLanguageFlag();
// Chinese for a zh locale ("zh", "zh_CN", "zh-TW.UTF-8", ...), English otherwise.
int LanguageFlagForLocale(const QString& localeName);
// The start language chosen by the user (command line); -1 follows the desktop again.
void SetStartLanguage(int languageFlag);
