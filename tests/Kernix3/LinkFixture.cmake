# Run with -D DIR=<folder>: makes DIR/target/keep.txt and DIR/tree with a
# plain file and a link to the target folder, which Wine cannot make.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}/target" "${DIR}/tree")
file(WRITE "${DIR}/target/keep.txt" "keep")
file(WRITE "${DIR}/tree/plain.txt" "plain")
execute_process(COMMAND "${CMAKE_COMMAND}" -E create_symlink ../target "${DIR}/tree/link"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "no link: ${result}")
endif()
