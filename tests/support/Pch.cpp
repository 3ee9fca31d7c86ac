// The translation unit that the test programs' precompiled headers are made for
// (tests/CMakeLists.txt, qm_test_pch); it holds nothing else.
