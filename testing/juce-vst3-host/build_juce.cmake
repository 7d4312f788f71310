# Builds the JUCE library into the cache unless it is there: cmake -P with
# JUCE_CACHE_DIR, JUCE_MODULES_DIR, JUCE_DEFINITIONS (;-list as ,-list),
# CXX_COMPILER, JOBS. A lock keeps two build trees from building it at once;
# the library appears only when its build has finished.
file(MAKE_DIRECTORY ${JUCE_CACHE_DIR})
file(LOCK ${JUCE_CACHE_DIR}/lock GUARD PROCESS TIMEOUT 3600)
set(library ${JUCE_CACHE_DIR}/lib/libjuce_vst3_host.a)
if(EXISTS ${library})
  return()
endif()
string(REPLACE "," ";" definitions "${JUCE_DEFINITIONS}")
set(work ${JUCE_CACHE_DIR}/build)
file(REMOVE_RECURSE ${work} ${JUCE_CACHE_DIR}/staging)
message(STATUS "Building the JUCE modules into ${JUCE_CACHE_DIR} (once per machine)")
execute_process(
  COMMAND ${CMAKE_COMMAND} -G Ninja -S ${CMAKE_CURRENT_LIST_DIR}/juce -B ${work}
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
          -DJUCE_MODULES_DIR=${JUCE_MODULES_DIR} "-DJUCE_DEFINITIONS=${definitions}"
          -DJUCE_OUTPUT_DIR=${JUCE_CACHE_DIR}/staging
  RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the JUCE library failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${work} -j ${JOBS} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "building the JUCE library failed")
endif()
file(MAKE_DIRECTORY ${JUCE_CACHE_DIR}/lib)
file(RENAME ${JUCE_CACHE_DIR}/staging/libjuce_vst3_host.a ${library})
file(REMOVE_RECURSE ${work} ${JUCE_CACHE_DIR}/staging)
