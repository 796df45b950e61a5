# Compiler settings of the whole build, per compiler, and the warning set of
# our own code.

# Identical results on every platform: no contraction into FMA, no fast-math.
# Applies to everything compiled here, JUCE's sources included.
if(MSVC)
  # Visual Studio 2022 contracts only under /fp:contract, which we never pass.
  add_compile_options(/fp:precise)
elseif(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-ffp-contract=off -fno-fast-math)
else()
  message(FATAL_ERROR "Quorvex builds with GCC, Clang or MSVC, not ${CMAKE_CXX_COMPILER_ID}")
endif()

# The kernels' plain forms only (CI renders the golden phrases with them and
# compares the bits with the vector paths').
if(QUORVEX_SCALAR_KERNELS)
  add_compile_definitions(DSPLIB_SCALAR_KERNELS)
endif()

if((QUORVEX_SANITIZE OR QUORVEX_FUZZ OR QUORVEX_TSAN) AND MSVC)
  message(FATAL_ERROR "The sanitizer, fuzz and ThreadSanitizer builds need GCC or Clang")
endif()

# Warnings of our own code; JUCE's headers are system headers (below), so
# what they trigger is not ours.
if(MSVC)
  set(QUORVEX_WARNING_FLAGS /W4)
  set(QUORVEX_WERROR_FLAG /WX)
else()
  set(QUORVEX_WARNING_FLAGS -Wall -Wextra -Wconversion -Wshadow)
  set(QUORVEX_WERROR_FLAG -Werror)
endif()
if(QUORVEX_WERROR)
  list(APPEND QUORVEX_WARNING_FLAGS ${QUORVEX_WERROR_FLAG})
endif()

# Sources with eight-lane entry points (DSPLIB_EIGHT_LANES): they hand Float8
# values to the shared kernels' inline helpers, and GCC notes for each that
# passing 32-byte vectors changed ABI in GCC 4.6, which cannot matter for
# functions compiled into one entry point.
function(quorvex_eight_lane_sources target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Wno-psabi)
  endif()
endfunction()

# A target all of whose sources are ours.
function(quorvex_own_target target)
  target_compile_options(${target} PRIVATE ${QUORVEX_WARNING_FLAGS})
  quorvex_juce_as_system(${target})
endfunction()

# Our sources inside a target that also compiles JUCE's (the plug-in's shared
# code, JUCE console apps): the warnings go to ours alone.
function(quorvex_own_sources target)
  set_property(SOURCE ${ARGN} TARGET_DIRECTORY ${target}
               APPEND PROPERTY COMPILE_OPTIONS ${QUORVEX_WARNING_FLAGS})
  quorvex_juce_as_system(${target})
endfunction()

# A program or library of ours built on the plug-in's shared code (tests,
# benchmarks, fuzzers, the stress test): its include folders and definitions,
# and our warning set.
function(quorvex_on_shared_code target scope)
  target_include_directories(${target} ${scope} $<TARGET_PROPERTY:Quorvex,INCLUDE_DIRECTORIES>
    ${PROJECT_SOURCE_DIR} ${QUORVEX_CORE_INCLUDES} $<TARGET_PROPERTY:QuorvexEditorData,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} ${scope} $<TARGET_PROPERTY:Quorvex,INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(${target} ${scope} Quorvex)
  quorvex_own_target(${target})
endfunction()

# JUCE's module folder as a system include folder: its headers' warnings are
# not reported in our code.
function(quorvex_juce_as_system target)
  if(JUCE_MODULES_DIR)
    target_include_directories(${target} SYSTEM PRIVATE ${JUCE_MODULES_DIR})
  endif()
endfunction()

# JUCE's headers (and the test framework's) parsed once per target instead of
# once per source file: most of our compile time was spent there.
option(QUORVEX_PCH "Precompile the framework headers of our targets" ON)
function(quorvex_precompile target)
  if(NOT QUORVEX_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${ARGN})
  # JUCE's module sources set up the headers themselves before including them.
  if(JUCE_MODULES_DIR)
    file(GLOB module_sources ${JUCE_MODULES_DIR}/*/*.cpp ${JUCE_MODULES_DIR}/*/*.mm)
    set_source_files_properties(${module_sources} TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
# Sources that reach JUCE's X11 layer include JUCE's headers together with the
# X headers (JUCE_GUI_BASICS_INCLUDE_XHEADERS): the precompiled header, built
# without them, cannot serve those.
function(quorvex_x11_sources target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
set(QUORVEX_JUCE_PCH
  <juce_audio_processors/juce_audio_processors.h> <juce_gui_basics/juce_gui_basics.h> <juce_dsp/juce_dsp.h>)
