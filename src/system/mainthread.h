#pragma once

namespace lumora::sys {

// Records the calling thread as the program's main thread. Called once, first thing in main()
// (and by test mains); until then the thread that first asks is taken as the main thread.
void MarkMainThread();

// True when the calling thread is the one that started the program.
bool IsMainThread();

}  // namespace lumora::sys
