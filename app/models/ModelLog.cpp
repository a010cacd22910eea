#include "models/ModelLog.h"

namespace ModelLog {

void Error(const std::wstring& message) {
  (void)message;  // wired to the application log once it exists
}

}  // namespace ModelLog
