# Fails the build when the AVX2 object could fault or leak AVX2 code into
# the baseline program. Run as: cmake -DOBJDUMP=... -DOBJECT=... -P this.
#
# 1. An aligned 32- or 64-byte move (vmovdqa, vmovaps, ...) addressed off
#    %rsp or %rbp in a function that does not round that register down to
#    32 bytes. Windows x64 keeps the stack 16-byte aligned only and GCC
#    cannot realign it there, so such a spill faults whenever the caller's
#    stack depth leaves the slot 16 bytes off: a test run may never show it.
# 2. A function outside norvane::crypto: an inline function of a header
#    (std::, a template) that the linker may keep, compiled for AVX2, for
#    callers in baseline files.
foreach(var OBJDUMP OBJECT)
  if(NOT ${var})
    message(FATAL_ERROR "check_avx2_object: ${var} is not set")
  endif()
endforeach()

execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${OBJECT}"
  OUTPUT_VARIABLE listing RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "check_avx2_object: ${OBJDUMP} failed on ${OBJECT}: ${err}")
endif()
# Semicolons would split list items; objdump prints none that matter here.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(stack_ref "\\((%rsp|%rbp)[,)]")
set(wide_reg "%[yz]mm[0-9]+")
set(aligned_move "^[ \t]*[0-9a-f]+:[ \t]+(vmovdqa|vmovdqa32|vmovdqa64|vmovaps|vmovapd|vmovntdq|vmovntdqa|vmovntps|vmovntpd)[ \t]")
set(realign "and[ \t]+\\$0xf+(e0|c0),%(rsp|rbp)$")

set(problems "")
set(function "")
set(function_realigns FALSE)
set(pending "")
set(wide_stack 0)
set(aligned_in_realigned 0)
set(functions 0)

macro(close_function)
  if(pending)
    if(function_realigns)
      list(LENGTH pending n)
      math(EXPR aligned_in_realigned "${aligned_in_realigned} + ${n}")
    else()
      foreach(line IN LISTS pending)
        list(APPEND problems "aligned 32-byte stack access in ${function} (no realignment):${line}")
      endforeach()
    endif()
  endif()
  set(pending "")
  set(function_realigns FALSE)
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
    close_function()
    set(function "${CMAKE_MATCH_1}")
    math(EXPR functions "${functions} + 1")
    if(NOT function MATCHES "^_ZN7norvane6crypto")
      list(APPEND problems "function outside norvane::crypto: ${function}")
    endif()
  elseif(line MATCHES "${realign}")
    set(function_realigns TRUE)
  elseif(line MATCHES "${wide_reg}" AND line MATCHES "${stack_ref}")
    math(EXPR wide_stack "${wide_stack} + 1")
    if(line MATCHES "${aligned_move}")
      list(APPEND pending "${line}")
    endif()
  endif()
endforeach()
close_function()

if(functions EQUAL 0)
  message(FATAL_ERROR "check_avx2_object: no functions found in ${OBJECT}")
endif()
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "check_avx2_object: ${OBJECT}:\n  ${text}")
endif()
get_filename_component(name "${OBJECT}" NAME)
message(STATUS "${name}: ${functions} functions; ${wide_stack} 32/64-byte stack accesses, "
  "${aligned_in_realigned} of them aligned moves (all in functions that realign the stack)")
