#pragma once
// For a person to look at what a pixel test drew: with KOR_SAVE_FRAMES=<dir> set, the frame
// is written to <dir>/<test name>.png. Call from a fixture's TearDown.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/gl/HeadlessGl.h"

namespace KorTest {

inline void SaveFrameIfAsked(const HeadlessGl& gl) {
  const char* dir = std::getenv("KOR_SAVE_FRAMES");
  if (dir == nullptr || !gl.Ok()) return;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  gl.SavePng(std::string(dir) + "/" + info->name() + ".png");
}

}  // namespace KorTest
