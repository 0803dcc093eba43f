#pragma once

#include <QStringList>

// The log line that ends a batch run: how many devices succeeded, which
// failed (each with its reason where the page has one) and how many were
// skipped. summaryTextId names the run and takes those three counts.
void WriteRunSummary(unsigned summaryTextId, int succeeded, const QStringList& failed, int skipped);
