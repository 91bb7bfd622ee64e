#pragma once

// The debugger output: diagnostic lines that must never disturb the program's work
// (log failures, errors of background steps that are otherwise ignored).

#include <QString>
#include <exception>
#include <functional>

namespace lumora {

using TDebugOutputSink = std::function<void(const QString& line)>;

// Writes one line to the current sink; by default standard error. Callable from any thread.
void DebugOutput(const QString& line);

// Replaces the sink and returns the previous one; an empty sink restores standard error.
// Tests install a collector here and put the previous sink back afterwards.
TDebugOutputSink SetDebugOutputSink(TDebugOutputSink sink);

// "tag(ClassName): message", or "ClassName: message" without a tag. The class name is
// Exception::ClassName() for the program's own exceptions, "Exception" for any other.
void ReportException(const QString& tag, const std::exception& e);

// The class name and message that the reports and logs write for an exception.
QString ExceptionClassName(const std::exception& e);
QString ExceptionMessage(const std::exception& e);

}  // namespace lumora
