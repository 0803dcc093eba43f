#pragma once

#include <QLineEdit>

// An edit that keeps its text within its limit: a character typed at the
// limit is dropped, one that would push the text past it puts the previous
// text back with the caret at the limit. Backspace always passes.
class MVFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit MVFilterEdit(QWidget* parent = nullptr);

    void SetLimit(int limit) { m_limit = limit; }
    int Limit() const { return m_limit; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int m_limit = 32767;
};
