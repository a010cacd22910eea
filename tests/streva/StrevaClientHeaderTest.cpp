// The public header compiles on its own (it is included first here) and keeps the callback
// signature the program registers.
#include "StrevaClient.h"

#include <type_traits>

#include <gtest/gtest.h>

namespace {

using Expected = void (*)(void*, KorDataTypes::CRRec*, int, const wchar_t*);
static_assert(std::is_same_v<KorStreva::CSCCallback, Expected>);

TEST(StrevaClientHeader, StandsAlone) {
  KorStreva::StrevaClient client;
  EXPECT_FALSE(client.AreWeConnected());
}

}  // namespace
