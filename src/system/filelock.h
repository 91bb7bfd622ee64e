#pragma once

class QFile;

namespace lumora::sys {

// Shuts other writers out of an open file, as opening it without write sharing does:
// an exclusive lock on the open file, taken without waiting. False when another
// program (or another handle) holds it. Released when the file is closed.
bool LockFileExclusive(QFile& file);

}  // namespace lumora::sys
