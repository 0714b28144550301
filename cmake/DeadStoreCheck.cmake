# GCC 11 and 12 on x86-64 at -O2 and above lose stores into a local byte
# array when the array is then copied into memory that operator new just
# returned and the copy is expanded inline as `rep movs`: the RTL dead-store
# elimination pass deletes the stores although the `rep movs` reads them.
# The suite's records are byte arrays built by value and copied into strings
# and buffers, so a length byte set just before such a copy goes missing.
# deadstore.cc is that pattern; a compiler that gets it wrong at -O2 or -O3
# builds the suite with -fno-dse, which turns the pass off.
set(carrack_deadstore_broken FALSE)
foreach(level O2 O3)
  try_run(run_result compile_result
          ${CMAKE_BINARY_DIR}/deadstore-check-${level}
          ${CMAKE_CURRENT_LIST_DIR}/deadstore.cc
          COMPILE_DEFINITIONS -${level}
          CXX_STANDARD 20
          COMPILE_OUTPUT_VARIABLE compile_output)
  if(NOT compile_result)
    message(FATAL_ERROR "The dead-store check does not compile:\n${compile_output}")
  endif()
  # Cross builds cannot run it: assume the worst.
  if(NOT run_result EQUAL 0)
    set(carrack_deadstore_broken TRUE)
  endif()
endforeach()
if(carrack_deadstore_broken)
  message(STATUS "Compiler drops stores before an inline copy: building with -fno-dse")
  add_compile_options(-fno-dse)
else()
  message(STATUS "Compiler keeps stores before an inline copy")
endif()
