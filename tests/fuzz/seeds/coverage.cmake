# The coverage libFuzzer reports for the save-state harness on the seeds the build made, against one
# state it refuses: states that load must reach several times the code refusals do.
#   cmake -DFUZZER=... -DSEEDS=dir -DREFUSED=dir -P coverage.cmake
function(coverage dir out)
    execute_process(COMMAND ${FUZZER} -runs=0 ${dir} OUTPUT_VARIABLE output ERROR_VARIABLE output
                    RESULT_VARIABLE status)
    string(REGEX MATCH "INITED cov: ([0-9]+)" line "${output}")
    if(NOT status EQUAL 0 OR NOT line)
        message(FATAL_ERROR "${FUZZER} on ${dir} (status ${status}) reported no coverage:\n${output}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

coverage(${SEEDS} loaded)
coverage(${REFUSED} refused)
message(STATUS "coverage: ${loaded} with the seeds, ${refused} with a refused state")
math(EXPR least "3 * ${refused}")
if(loaded LESS least)
    message(FATAL_ERROR "the seeds reach ${loaded}, not three times the ${refused} of a refused state")
endif()
