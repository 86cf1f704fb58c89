# One case of the layer rules: copies the tree of layers TREE into WORK, writes CASE_TEXT into
# its file CASE_FILE (none for the tree as it is), configures and builds it with the project's
# rules (RULES_DIR), GENERATOR and CXX, and prints what the build said. A case with a file must
# not build; the tree as it is must.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${TREE}/" DESTINATION "${WORK}/src")
if(CASE_FILE)
  file(WRITE "${WORK}/src/${CASE_FILE}" "${CASE_TEXT}\n")
endif()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${WORK}/src" -B "${WORK}/build" -G "${GENERATOR}"
    "-DCMAKE_CXX_COMPILER=${CXX}" "-DTF_RULES_DIR=${RULES_DIR}"
  RESULT_VARIABLE configured OUTPUT_VARIABLE configure_log ERROR_VARIABLE configure_log)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The tree of layers does not configure:\n${configure_log}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build"
  RESULT_VARIABLE built OUTPUT_VARIABLE build_log ERROR_VARIABLE build_log)
message(STATUS "The build said:\n${build_log}")
if(CASE_FILE AND built EQUAL 0)
  message(FATAL_ERROR "${CASE_FILE} breaks no rule the build knows: the tree built")
elseif(NOT CASE_FILE AND NOT built EQUAL 0)
  message(FATAL_ERROR "The tree of layers within the rules does not build")
endif()
