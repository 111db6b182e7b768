# Tests of the update check and the version tag, against a real HTTP server on 127.0.0.1.

tarven_add_test_executable (update_check_tests
    tests/TestMain.cpp
    tests/tessel/UpdateCheckTests.cpp
    tests/tessel/VersionTagTests.cpp
    tests/tessel/WebPageTests.cpp)
