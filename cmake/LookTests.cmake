# Rendered tests of the look library, the look-and-feel and the controls. They paint into
# images with the software renderer (no display needed) and write PNGs of every control
# under <build>/renders/controls for people to look at.

tarven_add_test_executable (look_tests
    tests/TestMain.cpp
    tests/tessel/LookTests.cpp
    tests/controls/LookAndFeelTests.cpp
    tests/controls/KnobTests.cpp
    tests/controls/SwitchTests.cpp)
