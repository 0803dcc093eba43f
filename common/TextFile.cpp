/*
 * Keeps at most one stdio file open for the process-wide TextFile: Open opens it for writing or
 * reading, WriteLine writes it line by line, and Close or the destructor closes it.
 */
#include "common/TextFile.h"

#include <QFile>

TextFile& TextFile::Instance()
{
    static TextFile file;
    return file;
}

TextFile::~TextFile()
{
    Close();
}

int TextFile::Open(int mode, const QString& path)
{
    // An invalid mode is refused before Close, so a file already open stays open.
    if (mode != 0 && mode != 1)
        return -1;
    Close();
    m_file = std::fopen(QFile::encodeName(path).constData(), mode == 0 ? "wb" : "rb");
    if (!m_file)
        return -1;
    m_size = 0;
    // The size is found by seeking to the end and back. A file opened for writing reports 0.
    if (mode == 1) {
        std::fseek(m_file, 0, SEEK_END);
        m_size = std::ftell(m_file);
        std::fseek(m_file, 0, SEEK_SET);
    }
    return 0;
}

int TextFile::WriteLine(const QByteArray& text)
{
    if (!m_file)
        return -1;
    if (std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), m_file) !=
            static_cast<size_t>(text.size()) ||
        std::fputc('\n', m_file) == EOF)
        return -1;
    return 0;
}

int TextFile::Close()
{
    // Returns -1 when nothing is open, otherwise fclose's own result.
    if (!m_file)
        return -1;
    const int result = std::fclose(m_file);
    m_file = nullptr;
    return result;
}
