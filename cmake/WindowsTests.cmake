# The test programs of the Windows build, run under Wine (scripts/wine.sh) by this folder's
# ctest: the engine's tests on both instruction sets, the framework's and unit's tests that
# need no display, and the host test, which loads the Windows VST3 as a Windows host would.

# Debian's libgtest-dev ships GoogleTest's sources (with their GTest:: names); built here for Windows.
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

set(tf_tests_dir "${PROJECT_SOURCE_DIR}/tests")
# Wine sees the build machine's root as drive Z:.
set(tf_wine_build_dir "Z:${CMAKE_BINARY_DIR}")

add_executable(engine_tests)
target_link_libraries(engine_tests PRIVATE quenfold GTest::gtest GTest::gtest_main)
target_compile_options(engine_tests PRIVATE -ffp-contract=off)
add_subdirectory("${tf_tests_dir}/engine" "${CMAKE_BINARY_DIR}/tests/engine")

add_executable(tf_tests "${tf_tests_dir}/TestMain.cpp")
tf_use_shared_code(tf_tests)
target_link_libraries(tf_tests PRIVATE GTest::gtest)
target_sources(tf_tests PRIVATE
  "${tf_tests_dir}/support/AllocationCounter.cpp"
  "${tf_tests_dir}/support/AllocationCounterTest.cpp")
target_include_directories(tf_tests PRIVATE "${tf_tests_dir}/support")
# The display-bound tests are Linux's; their target exists only for the folders' lists.
add_executable(tf_gui_tests EXCLUDE_FROM_ALL "${tf_tests_dir}/GuiTestMain.cpp")
add_subdirectory("${tf_tests_dir}/client/hw" "${CMAKE_BINARY_DIR}/tests/client/hw")
add_subdirectory("${tf_tests_dir}/unit" "${CMAKE_BINARY_DIR}/tests/unit")
add_subdirectory("${tf_tests_dir}/text" "${CMAKE_BINARY_DIR}/tests/text")
# Tests that steer POSIX process state (HOME, LOCPATH, file size limits) stay Linux's.
get_target_property(tf_tests_sources tf_tests SOURCES)
list(FILTER tf_tests_sources EXCLUDE REGEX "(^|/)(PresetFileTest|CompareTest)\\.cpp$")
set_property(TARGET tf_tests PROPERTY SOURCES ${tf_tests_sources})
# The Windows branches: file locations, the update manifest's platform, the installer's file,
# launch and cleanup.
target_sources(tf_tests PRIVATE "${tf_tests_dir}/windows/WindowsPlatformTest.cpp"
  "${tf_tests_dir}/update/CleanupDepthTest.cpp")
target_include_directories(tf_tests PRIVATE "${PROJECT_SOURCE_DIR}/update" "${tf_tests_dir}/update")
# The embedded notices against the committed text they are made from.
target_sources(tf_tests PRIVATE "${tf_tests_dir}/windows/WindowsNoticesTest.cpp")
target_compile_definitions(tf_tests PRIVATE
  "TF_NOTICES_LF_FILE=\"Z:${PROJECT_SOURCE_DIR}/resources/THIRD-PARTY-NOTICES.txt\"")

set(TF_WIN_SNAPSHOT_DIR "${CMAKE_BINARY_DIR}/snapshots" CACHE PATH "Where the host test's editor snapshot goes")
add_executable(tf_host_tests "${tf_tests_dir}/TestMain.cpp" "${tf_tests_dir}/host/HostTest.cpp"
  "${tf_tests_dir}/host/WindowGrab.cpp")
tf_use_shared_code(tf_host_tests)
target_include_directories(tf_host_tests PRIVATE "${tf_tests_dir}/client/hw/processor" "${tf_tests_dir}/support")
target_link_libraries(tf_host_tests PRIVATE GTest::gtest)
add_dependencies(tf_host_tests TfrkBusComp_VST3)
target_compile_definitions(tf_host_tests PRIVATE
  "TF_VST3_BUNDLE=\"Z:$<GENEX_EVAL:$<TARGET_PROPERTY:TfrkBusComp_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\""
  "TF_SNAPSHOT_DIR=\"Z:${TF_WIN_SNAPSHOT_DIR}\""
  TF_HOST_PLATFORM="windows"
  # The Linux build's host test checks its own render against this one.
  "TF_HOST_RENDER_WRITE=\"${tf_wine_build_dir}/host-render.f32\"")

# Each program runs once, as one ctest entry that passes or fails as a whole; its report then
# goes to a second entry, which ctest shows as "Skipped" when any of the program's tests
# skipped, and whose output (Testing/Temporary/LastTest.log) names each skipped test and why.
function(tf_report_skips program)
  add_test(NAME windows.${program}.skips
    COMMAND ${CMAKE_COMMAND} "-DRESULTS=${CMAKE_BINARY_DIR}/test-reports/${program}.xml"
      -P "${PROJECT_SOURCE_DIR}/cmake/ReportSkips.cmake")
  set_tests_properties(windows.${program}.skips PROPERTIES FIXTURES_REQUIRED windows.${program}
    SKIP_REGULAR_EXPRESSION "skipped: ")
endfunction()
# The programs share one Wine prefix, and two Wine programs starting on one prefix at once can
# disturb each other: the lock keeps them one at a time even under ctest -j.
foreach(program engine_tests tf_tests tf_host_tests)
  add_test(NAME windows.${program} COMMAND ${program} --gtest_brief=1
    "--gtest_output=xml:${tf_wine_build_dir}/test-reports/${program}.xml")
  set_tests_properties(windows.${program} PROPERTIES TIMEOUT 900
    ENVIRONMENT "TF_WINEPREFIX=${CMAKE_BINARY_DIR}/wine" FIXTURES_SETUP windows.${program} RESOURCE_LOCK wine_prefix)
  tf_report_skips(${program})
endforeach()

# The shipped DLL carries neither a symbol table nor debugging sections (cmake/Windows.cmake).
find_program(TF_WIN_OBJDUMP NAMES ${TF_MINGW_TRIPLE}-objdump REQUIRED)
add_test(NAME windows.vst3_without_symbols
  COMMAND "${TF_WIN_OBJDUMP}" --syms --section-headers "$<TARGET_FILE:TfrkBusComp_VST3>")
set_tests_properties(windows.vst3_without_symbols PROPERTIES
  PASS_REGULAR_EXPRESSION "SYMBOL TABLE:[\r\n]+no symbols"
  FAIL_REGULAR_EXPRESSION "[.]debug_")

# The update checker's own download under Wine: WinINet against the loopback HTTPS server of
# tests/update/https_harness.sh (private namespaces, a test CA), which serves the stand-in setup
# program as the release's Windows installer.
find_program(TF_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TF_PYTHON3 NAMES python3 REQUIRED)
add_executable(tf_setup_standin "${tf_tests_dir}/windows/SetupStandIn.cpp")
add_executable(tf_update_https "${tf_tests_dir}/TestMain.cpp" "${tf_tests_dir}/windows/WindowsDownloadTest.cpp")
tf_use_shared_code(tf_update_https)
target_link_libraries(tf_update_https PRIVATE GTest::gtest)
target_include_directories(tf_update_https PRIVATE "${PROJECT_SOURCE_DIR}/update" "${tf_tests_dir}/update"
  "${tf_tests_dir}/support")
add_test(NAME windows.tf_update_https
  COMMAND bash "${tf_tests_dir}/windows/wine_in_harness.sh" "${TF_PYTHON3}" $<TARGET_FILE:tf_update_https> --gtest_brief=1
    "--gtest_output=xml:${tf_wine_build_dir}/test-reports/tf_update_https.xml")
set_tests_properties(windows.tf_update_https PROPERTIES TIMEOUT 900
  ENVIRONMENT "TF_WINEPREFIX=${CMAKE_BINARY_DIR}/wine;TF_HTTPS_INSTALLER=$<TARGET_FILE:tf_setup_standin>"
  FIXTURES_SETUP windows.tf_update_https RESOURCE_LOCK wine_prefix)
tf_report_skips(tf_update_https)
