#pragma once

// The program-wide "the program is ending" flag. Once raised it stays raised: waits that
// must not hold up the program's end (retry pauses, polling rounds) use WaitUnlessQuitting
// instead of sleeping, and long work checks ProgramQuitting between steps.

namespace lumora {

// Raises the flag and wakes every WaitUnlessQuitting at once. Any thread; idempotent.
void RequestProgramQuit();
bool ProgramQuitting();
// Sleeps up to ms milliseconds. True when the whole time passed; false at once (or as soon
// as it happens) when the program is quitting.
bool WaitUnlessQuitting(int ms);

// Test programs only: lowers the flag again before the next test case, so that one case's
// orderly quit does not end the cases after it in the same process.
void LowerProgramQuitForTests();

}  // namespace lumora
