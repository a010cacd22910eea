#pragma once
// The base of the test suites that open windows (they run under xvfb-run): the suite makes
// the program's QApplication before its first test unless one exists, and deletes what it
// made after its last. A suite that must act before the application exists (the surface
// format) defines its own SetUpTestSuite and calls this one after.
//
//   class MyDialogTest : public KorTest::QtTestSuite {};

#include <QApplication>

#include <dlfcn.h>
#include <string>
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

  // Mesa's GLX driver leaves two small blocks unfreed and is unloaded at exit, so that
  // LeakSanitizer finds no name in their stacks; kept loaded, the stacks name it and
  // tests/lsan.supp lets them pass. Suites that draw with OpenGL call it first;
  // `driDirectory` is where the swrast driver lives.
  static void KeepGlDriversLoaded(const char* driDirectory) {
    const std::string swrast = std::string(driDirectory) + "/swrast_dri.so";
    for (const char* library : {"libGLX_mesa.so.0", swrast.c_str()}) {
      dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
  }

  inline static QApplication* app = nullptr;
};

}  // namespace KorTest
