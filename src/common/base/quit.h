#pragma once

// The program-wide "quitting" flag. Set once when the program ends; waits that must not hold
// the end up (the pauses between repeats of a call) wait on it and return at once when it is
// set. Any thread.

namespace lumora {

// Sets the flag and wakes every WaitUnlessQuitting. The flag stays set.
void RequestProgramQuit();
bool ProgramQuitting();

// Waits up to ms milliseconds; returns early, with true, when the program quits (also when it
// was already quitting). False when the whole wait passed.
bool WaitUnlessQuitting(int ms);

}  // namespace lumora
