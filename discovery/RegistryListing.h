#pragma once

#include <QObject>

class QTimer;

// A debug listing of the registry on standard error, every few seconds,
// when QUELLMARK_LIST_REGISTRY is set (the run script sets it): shows what
// the search found even where no window shows it (a headless run). Device
// texts are read as UTF-8, as the page shows them, and printed as UTF-8.
class RegistryListing : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kVariable = "QUELLMARK_LIST_REGISTRY";
    static constexpr int kIntervalMs = 4000;

    // Starts the listing when asked for; the listing lives as the parent's child.
    static void StartIfAsked(QObject* parent);
    // The listing's text: a count line and one line per device.
    static QString Describe();

private:
    explicit RegistryListing(QObject* parent);
    void Print();

    QTimer* m_timer = nullptr;
    QString m_last;
};
