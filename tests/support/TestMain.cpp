/*
 * Runs the tests with the temporary folder clean-up listening in.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  InstallTempFolderCleanup();
  return RUN_ALL_TESTS();
}
