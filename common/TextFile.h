#pragma once

#include <QString>

#include <cstdio>

// A line-oriented text file, one process-wide object (used for exports).
class TextFile {
public:
    static TextFile& Instance();

    // Mode 0 writes (truncating), mode 1 reads and measures the size; 0 or -1.
    int Open(int mode, const QString& path);
    // The text and one line feed; -1 when no file is open or the write failed.
    int WriteLine(const QByteArray& text);
    int Close();
    long long Size() const { return m_size; }

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

private:
    std::FILE* m_file = nullptr;
    long long m_size = 0;
};
