// The test programs' main. CTest runs a whole test suite in one process (cmake/GTestSuites.cmake):
// a run whose every case skipped (a GL test without a display) exits 77, which CTest shows as
// skipped instead of passed.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (status == 0 && unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        return 77;
    return status;
}
