#pragma once

#include <functional>

// The pause a device takes to settle after a write, during which the GUI keeps
// running. Tests replace it with their own recorder; an empty function
// restores the wait.
void SettlePause(int milliseconds);
void SetSettlePauseForTest(std::function<void(int milliseconds)> pause);
