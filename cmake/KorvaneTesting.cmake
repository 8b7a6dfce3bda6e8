# Run as a script (cmake -DTEST=path -DSKIP=a,b -P KorvaneTesting.cmake): runs the suite's test
# functions except those named in SKIP, and fails when a skipped name is not one of them, so
# that a renamed case is not left out unnoticed.
if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.25)
    execute_process(COMMAND "${TEST}" -functions OUTPUT_VARIABLE _listing RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "${TEST} -functions: ${_rc}")
    endif()
    string(REPLACE "()" "" _listing "${_listing}")
    string(STRIP "${_listing}" _listing)
    string(REPLACE "\n" ";" _functions "${_listing}")
    string(REPLACE "," ";" _skip "${SKIP}")
    foreach(_name ${_skip})
        if(NOT _name IN_LIST _functions)
            message(FATAL_ERROR "${TEST} has no test function ${_name}")
        endif()
    endforeach()
    list(REMOVE_ITEM _functions ${_skip})
    execute_process(COMMAND "${TEST}" ${_functions} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
        message(FATAL_ERROR "${TEST}: ${_rc}")
    endif()
    return()
endif()

# korvane_add_test(NAME name SOURCES a.cpp ... [LIBS lib ...] [GUI] [SIM] [TIMEOUT s]
#                  [LEAN [LEAN_SKIP function ...]])
#   GUI: the test needs widgets (links korvane_gui and the widget fixtures of
#        korvane_test_support_gui); every test runs on the offscreen platform.
#   SIM: the test starts the platform simulator; the binary is built first and its path handed
#        over in KORVANE_SIM_BINARY. The expert program korvane-expert is handed over to every
#        test the same way (KORVANE_EXPERT_BINARY).
#   LEAN: with SIM, also registers NAME_lean, the same suite against the simulator's lean
#        profile (KORVANE_SIM_PROFILE=lean, see sim/README.md), without the test functions
#        named after LEAN_SKIP.
function(korvane_add_test)
    cmake_parse_arguments(T "GUI;SIM;LEAN" "NAME;TIMEOUT" "SOURCES;LIBS;LEAN_SKIP" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    set(_libs korvane_test_support Qt6::Test ${T_LIBS})
    if(T_GUI)
        list(APPEND _libs korvane_test_support_gui korvane_gui)
    else()
        list(APPEND _libs korvane_core)
    endif()
    target_link_libraries(${T_NAME} PRIVATE ${_libs})
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 180)
    endif()
    set(_env "QT_QPA_PLATFORM=offscreen" "KORVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    # Every test may attach an expert, which runs in the build's korvane-expert.
    if(TARGET korvane-expert)
        add_dependencies(${T_NAME} korvane-expert)
        list(APPEND _env "KORVANE_EXPERT_BINARY=$<TARGET_FILE:korvane-expert>")
    endif()
    if(T_SIM AND TARGET korvane-sim)
        add_dependencies(${T_NAME} korvane-sim)
        list(APPEND _env "KORVANE_SIM_BINARY=$<TARGET_FILE:korvane-sim>")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${_env}")
    if(T_LEAN AND T_SIM AND TARGET korvane-sim)
        if(T_LEAN_SKIP)
            list(JOIN T_LEAN_SKIP "," _skip)
            add_test(NAME ${T_NAME}_lean
                     COMMAND ${CMAKE_COMMAND} -DTEST=$<TARGET_FILE:${T_NAME}> -DSKIP=${_skip}
                             -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        else()
            add_test(NAME ${T_NAME}_lean COMMAND ${T_NAME})
        endif()
        set_tests_properties(${T_NAME}_lean PROPERTIES TIMEOUT ${T_TIMEOUT}
                             ENVIRONMENT "${_env};KORVANE_SIM_PROFILE=lean")
    endif()
endfunction()
