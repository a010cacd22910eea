#pragma once
// How the data models report failures: one ERROR entry in the application log.

#include <string>

namespace ModelLog {

/// Logs `message` at level ERROR. Never blocks on the user: safe on streaming threads and under
/// the plot and model locks.
void Error(const std::wstring& message);

}  // namespace ModelLog
