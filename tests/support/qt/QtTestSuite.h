#pragma once
// The base of the test suites that open windows (they run under xvfb-run): the suite makes
// the program's QApplication before its first test unless one exists, and deletes what it
// made after its last. A suite that must act before the application exists (the surface
// format) defines its own SetUpTestSuite and calls this one after.
//
//   class MyDialogTest : public KorTest::QtTestSuite {};

#include <QApplication>

#include <gtest/gtest.h>

namespace KorTest {

class QtTestSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "tessavue-tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) app = new QApplication(argc, argv);
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }

  inline static QApplication* app = nullptr;
};

}  // namespace KorTest
