#pragma once

#include "common/CommonUiFun.h"

#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;
class QWidget;

// Widget helpers shared by the calculator pages and their dialog.

// A message box with UI text textNumber and the caption "Note".
void ShowNote(QWidget* parent, unsigned textNumber);
void ShowNoteText(QWidget* parent, const QString& text);

// Runs check whenever the user leaves the edit (a focus change inside the
// program; the window losing activation does not count).
void OnFocusLost(QLineEdit* edit, std::function<void()> check);

// The decimal text of a value.
void SetNumber(QLineEdit* edit, std::int64_t value);

// Wide enough for the given number of digits, without stretching further.
void FitDigits(QLineEdit* edit, int digits);
