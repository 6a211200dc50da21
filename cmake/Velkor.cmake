# One static library per subsystem folder; every .cpp below the folder belongs to it,
# except a folder's main.cpp, which is an executable's entry.
set(VELKOR_LIBRARIES "" CACHE INTERNAL "")

function(velkor_library name)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/${name}/main\\.cpp$")
  set(target velkor_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC velkor_thirdparty)
    set(VELKOR_LIBRARIES ${VELKOR_LIBRARIES} ${target} CACHE INTERNAL "")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE velkor_thirdparty)
  endif()
endfunction()

# The subsystems call each other both ways (the shell calls the resource engine, the
# resource engine the graphics, ...), so everything links as one group.
function(velkor_finish_libraries)
  add_library(velkor_all INTERFACE)
  target_include_directories(velkor_all INTERFACE ${CMAKE_SOURCE_DIR})
  target_link_libraries(velkor_all INTERFACE
    "$<LINK_GROUP:RESCAN,${VELKOR_LIBRARIES}>" velkor_thirdparty)
endfunction()

# A test executable per folder of tests/, run through CTest.
function(velkor_test_folder folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${folder})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE velkor_all velkor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
