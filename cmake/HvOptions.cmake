# Build options shared by every target of the suite.

option(HV_BUILD_TESTS "Build the test executables" ON)
option(HV_BUILD_BENCH "Build the benchmarks" OFF)
option(HV_BUILD_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(HV_WERROR "Treat compiler warnings as errors" ON)
option(ENABLE_ASAN "Build with AddressSanitizer" OFF)
option(ENABLE_UBSAN "Build with UndefinedBehaviorSanitizer" OFF)

find_program(HV_CCACHE ccache)
if(HV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${HV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${HV_CCACHE})
endif()

set(HV_SANITIZE_FLAGS "")
if(ENABLE_ASAN)
  list(APPEND HV_SANITIZE_FLAGS -fsanitize=address)
endif()
if(ENABLE_UBSAN)
  list(APPEND HV_SANITIZE_FLAGS -fsanitize=undefined -fno-sanitize-recover=undefined)
endif()
if(HV_SANITIZE_FLAGS)
  add_compile_options(${HV_SANITIZE_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${HV_SANITIZE_FLAGS})
endif()

# hv_target_defaults(<target>): the warning set every target of ours builds with.
function(hv_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports false overlaps inside std::string at -O3 (GCC bug 105329).
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(HV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# The suite's badge as the icon resource "ICON_HVLOGO" of a program (the
# class icon of its main window): the picture the demo's icon library draws
# for the badge, built into the program.
function(hv_logo_resource target)
  find_package(Qt6 REQUIRED COMPONENTS Core)
  set(logo ${PROJECT_SOURCE_DIR}/demo/icons/logo.png)
  set_source_files_properties(${logo} PROPERTIES QT_RESOURCE_ALIAS ICON_HVLOGO.png)
  qt_add_resources(${target} hv_logo PREFIX /icons FILES ${logo})
endfunction()

# hv_gtest(<name> SOURCES ... LIBS ... [ENV NAME=value]): one GoogleTest executable per folder,
# its cases discovered when CTest runs (not at build time, so a test that
# needs the offscreen platform never runs during the build).
function(hv_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  hv_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    HV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    HV_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  include(GoogleTest)
  # ENV is one more setting of the test's environment (NAME=value). It is
  # its own property: a list in the one ENVIRONMENT value would not reach
  # the discovered tests whole (the second setting would read as a property).
  set(properties ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  list(LENGTH ARG_ENV settings)
  if(settings GREATER 1)
    message(FATAL_ERROR "hv_gtest(${name}): ENV takes one setting")
  elseif(settings EQUAL 1)
    string(REGEX REPLACE "^([^=]+)=" "\\1=set:" modification "${ARG_ENV}")
    list(APPEND properties ENVIRONMENT_MODIFICATION "${modification}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    PROPERTIES ${properties})
endfunction()
