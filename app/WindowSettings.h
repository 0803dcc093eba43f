#pragma once

class QWidget;

// What the main window remembers between runs (AppSettings): its size and
// place, the page shown, the WriteFile tick, and each page's list columns
// (widths and order).
class WindowSettings {
public:
    static void SaveWindow(const QWidget* window, int page, bool writeFile);
    // False when there is nothing remembered (the window keeps its default).
    static bool RestoreGeometry(QWidget* window);
    // -1 when none is remembered.
    static int LastPage();
    static bool WriteFile();

    // Every list with a header in the page, by its control id.
    static void SaveLists(int pageIndex, const QWidget* page);
    static void RestoreLists(int pageIndex, QWidget* page);
};
